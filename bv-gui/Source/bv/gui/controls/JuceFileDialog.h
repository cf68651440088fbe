#pragma once

#include "bv/gui/controls/FileDialog.h"

#include <memory>

namespace bv::gui::controls
{
// The framework's asynchronous file chooser: the platform's dialog (zenity or kdialog on Linux) where
// there is one, the framework's own dialog window otherwise. Message thread only.
class JuceFileDialog final : public FileDialog
{
public:
    JuceFileDialog();
    ~JuceFileDialog() override;

    void show(const FileDialogRequest& request, Closed onClosed) override;

private:
    class Pimpl;
    std::unique_ptr<Pimpl> pimpl;
};
} // namespace bv::gui::controls
