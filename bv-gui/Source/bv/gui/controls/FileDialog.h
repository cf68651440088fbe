#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bv::gui::controls
{
enum class FileDialogMode
{
    OpenFile,
    OpenFiles,
    ChooseDirectory,
    SaveFile
};

// What a panel asks of the dialog.
struct FileDialogRequest
{
    std::string title;
    // A full path (a folder, or a folder and a proposed file name); empty for the dialog's own choice.
    std::string initialLocation;
    // Wildcards separated by semicolons ("*.txt;*.png;"); empty allows every file.
    std::string patterns;
    FileDialogMode mode = FileDialogMode::OpenFile;
    bool warnsAboutOverwriting = false;
};

// One showing of the platform's file dialog. The framework's modal loops are off in the plug-in, so
// the dialog is never waited for: show returns at once and the choice arrives later.
//
// Threads: message thread only; onClosed is called there, never from within show, and not at all when
// the dialog is destroyed while it is open.
class FileDialog
{
public:
    // The chosen full paths (UTF-8) in the dialog's order; empty when the user cancelled.
    using Closed = std::function<void(std::vector<std::string> chosenPaths)>;
    using Factory = std::function<std::unique_ptr<FileDialog>()>;

    virtual ~FileDialog();

    virtual void show(const FileDialogRequest& request, Closed onClosed) = 0;

    // A dialog from the process-wide factory: the framework's file chooser unless another factory is set.
    static std::unique_ptr<FileDialog> create();
    // Puts another factory in place of the framework's (tests, which must open no dialog); an empty
    // factory brings the framework's back.
    static void setFactory(Factory factory);
};
} // namespace bv::gui::controls
