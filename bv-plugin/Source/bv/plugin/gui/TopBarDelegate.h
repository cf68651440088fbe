#pragma once

#include "bv/plugin/gui/ModifierKeys.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bv::plugin::gui
{
class ImageButton;

// The owner of a TopBar hears of every user action in it. Message thread.
class TopBarDelegate
{
public:
    // The preset list was rebuilt from the preset folder; names are relative to that folder.
    virtual void presetListChanged(std::vector<std::string> names) = 0;
    // Apply the named preset; an empty name means the state no longer matches any preset. Returns the
    // seconds during which the bar does not test the preset for changes.
    virtual double presetSelected(const std::string& name) = 0;
    // Save the current state as a preset file at the path.
    virtual void savePresetAs(const std::string& path) = 0;
    virtual bool isPresetUnchanged(const std::string& name) = 0;
    // on: the effect runs (not bypassed).
    virtual void bypassToggled(bool on) = 0;
    // itemId is the chosen RenderFormat.
    virtual void formatSelected(bool output, std::uint64_t itemId) = 0;
    virtual void setDefaultZoom() = 0;
    virtual void randomizeParameters(ImageButton& button, ModifierKeys modifiers) = 0;
    virtual void sidechainToggled(bool on) = 0;
    virtual ~TopBarDelegate();
};
} // namespace bv::plugin::gui
