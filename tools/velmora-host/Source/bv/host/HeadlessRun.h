#pragma once

namespace bv::host
{
// A command that shows no window (info, render) run without a display named: the framework's X
// layer, which the plug-in's VST3 wrapper brings up as it loads, would otherwise try the default
// display :0 (its socket, then TCP to 127.0.0.1:6000).
//
// Main thread, before the framework starts.
class HeadlessRun
{
public:
    // Where no display is named, names one that no X library takes for a display: the search ends
    // before any connection is tried. A display that is named is left as it is.
    static void keepFromTheDefaultDisplay();
};
} // namespace bv::host
