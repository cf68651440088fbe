#pragma once

#include "bv/gui/controls/OpenPanel.h"

#include <string>

namespace bv::gui::controls
{
// A dialog in which the user names one file to save (or chooses a folder in directory mode), with the
// framework's warning before an existing file is overwritten. A typed name without an extension gets
// the first allowed extension. Runs like OpenPanel: run returns at once and the completion follows.
//
// Threads: message thread only.
class SavePanel : public OpenPanel
{
public:
    SavePanel();
    ~SavePanel() override;

    bool run(const std::string& startFolder, Completion completion = {}) override;

private:
    void dialogClosed(std::vector<std::string> paths, Completion completion);
};
} // namespace bv::gui::controls
