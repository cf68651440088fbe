#pragma once

#include "bv/core/files/Path.h"
#include "bv/gui/base/BasePreviewDelegate.h"
#include "bv/gui/controls/FileDialog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bv::gui::controls
{
// A dialog in which the user chooses one or more files or a folder. A panel is configured (title,
// allowed extensions, options), run with a start folder and then read: the chosen files as full paths
// and the folder of the choice. It can remember that folder for the next run.
//
// The framework's modal loops are off in the plug-in, so a run does not wait for the dialog: run
// returns at once and the completion gets the result once the user has chosen or cancelled, after the
// panel's results are in place. Destroying the panel while its dialog is open closes the dialog; the
// completion is then never called.
//
// Threads: message thread only.
class OpenPanel : public virtual base::BasePreviewDelegate
{
public:
    // true when the user chose something.
    using Completion = std::function<void(bool chosen)>;

    OpenPanel();
    ~OpenPanel() override;

    OpenPanel(const OpenPanel&) = delete;
    OpenPanel& operator=(const OpenPanel&) = delete;

    // Shows the dialog, starting in startFolder (UTF-8) when that names an existing folder. false, with
    // nothing shown and the completion dropped, while a run of this panel is still open.
    virtual bool run(const std::string& startFolder, Completion completion = {});

    // An extension with or without its leading full stop ("txt" or ".txt").
    void addExtension(const std::string& extension);
    std::vector<core::files::Path> selectedPaths() const;

    void previewFileSelected(const std::string& path) override;

    bool isRunning() const { return chooser != nullptr; }

    const std::string& getTitle() const { return title; }
    void setTitle(const std::string& newTitle) { title = newTitle; }
    void setDefaultFileName(const std::string& name) { defaultFileName = name; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection = allows; }
    void setChoosesDirectories(bool chooses) { choosesDirectories = chooses; }
    void setRemembersFolder(bool remembers) { remembersFolder = remembers; }
    const std::vector<std::string>& getExtensions() const { return extensions; }
    // After a run: the chosen folder, or the folder that holds the chosen file.
    const std::string& getChosenPath() const { return chosenPath; }
    // After a run: the chosen full paths (UTF-8) in the dialog's order.
    const std::vector<std::string>& getChosenFiles() const { return chosenFiles; }
    const std::optional<std::string>& getRememberedFolder() const { return rememberedFolder; }

protected:
    // The folder of a choice: the path itself when it is a folder, else the folder that holds it.
    static std::string folderOf(const std::string& path);
    // The common end of a run: the folder is remembered, then the owner hears the result.
    void finishRun(bool chosen, const Completion& completion);

    std::string title = "Open";
    std::string chosenPath;
    std::string defaultFileName;
    bool allowsMultipleSelection = false;
    bool choosesDirectories = false;
    std::vector<std::string> extensions;
    std::vector<std::string> chosenFiles;
    // For a preview beside the dialog; the dialogs here show none.
    double previewWidth = 800.0;
    double previewHeight = 600.0;
    // Exists while a run's dialog is open.
    std::unique_ptr<FileDialog> chooser;
    bool remembersFolder = false;
    std::optional<std::string> rememberedFolder;

private:
    void dialogClosed(std::vector<std::string> paths, Completion completion);
};
} // namespace bv::gui::controls
