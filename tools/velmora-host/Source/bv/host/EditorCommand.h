#pragma once

#include "bv/host/CommandLine.h"

#include <ostream>

namespace bv::host
{
// "velmora-host editor": the plug-in with its preset, mode, output format and parameters set as for
// a render, its editor open on the X display, and the actions run in turn.
//
// Message thread.
class EditorCommand
{
public:
    // Throws HostError; answers the exit code.
    static int run(const EditorOptions& options, std::ostream& out);
};
} // namespace bv::host
