/*
 * Turns the panel's settings into a dialog request, shows the dialog without waiting for it, and
 * stores the answer as chosen files and a folder. While chooser holds a dialog, a second run is
 * refused. The dialog's callback leads to dialogClosed, which fills in the results, releases the
 * dialog and ends in finishRun. An empty path list counts as a cancelled run.
 */
#include "bv/gui/controls/OpenPanel.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/BaseMenuManager.h"

namespace bv::gui::controls
{
namespace
{
bool isDirectory(const std::string& path)
{
    return !path.empty() && core::files::Path(path).isDirectory();
}
} // namespace

std::string OpenPanel::folderOf(const std::string& path)
{
    return isDirectory(path) ? path : core::files::Path(path).getParent().toString();
}

OpenPanel::OpenPanel() = default;

OpenPanel::~OpenPanel() = default;

bool OpenPanel::run(const std::string& startFolder, Completion completion)
{
    if (isRunning())
        return false;

    // Results of an earlier run go first, so a cancelled run leaves both empty.
    chosenPath.clear();
    chosenFiles.clear();

    // The extensions "txt" and ".wav" give the patterns "*.txt;*.wav;".
    FileDialogRequest request;
    request.title = title;
    // Every pattern, the last one included, is followed by the separator.
    for (const auto& extension : extensions)
        request.patterns += (extension.rfind('.', 0) == 0 ? "*" : "*.") + extension + ";";
    // A start folder that is given but does not exist leaves the location unset; the remembered
    // folder is used just when none was given.
    if (!startFolder.empty())
    {
        if (isDirectory(startFolder))
            request.initialLocation = core::files::Path(startFolder).toString();
    }
    else if (rememberedFolder.has_value())
    {
        request.initialLocation = *rememberedFolder;
    }
    // Choosing directories takes precedence over multiple selection.
    request.mode = choosesDirectories        ? FileDialogMode::ChooseDirectory
                   : allowsMultipleSelection ? FileDialogMode::OpenFiles
                                             : FileDialogMode::OpenFile;

    chooser = FileDialog::create();
    chooser->show(request, [this, completion = std::move(completion)](std::vector<std::string> paths)
                  { dialogClosed(std::move(paths), completion); });
    return true;
}

void OpenPanel::dialogClosed(std::vector<std::string> paths, Completion completion)
{
    const bool chosen = !paths.empty();
    if (chosen)
    {
        if (choosesDirectories || !allowsMultipleSelection)
        {
            chosenFiles.push_back(paths.front());
            chosenPath = choosesDirectories ? paths.front() : folderOf(paths.front());
        }
        else
        {
            chosenFiles = std::move(paths);
            chosenPath = folderOf(chosenFiles.front());
        }
    }

    // This runs inside the dialog's own callback, so the completion was copied out of it first.
    chooser.reset();
    // A framework menu bar shows the new state of its items (the plug-in registers no menu manager).
    if (const auto menus = core::concurrency::Singleton::get<base::BaseMenuManager>())
        menus->menuItemsChanged();
    // By now the results are in place and isRunning is false, so the completion can read them or
    // start another run.
    finishRun(chosen, completion);
}

void OpenPanel::finishRun(bool chosen, const Completion& completion)
{
    // After a cancelled run chosenPath is empty, which keeps the folder remembered earlier.
    if (remembersFolder && !chosenPath.empty())
        rememberedFolder = chosenPath;
    if (completion)
        completion(chosen);
}

void OpenPanel::addExtension(const std::string& extension)
{
    extensions.push_back(extension);
}

std::vector<core::files::Path> OpenPanel::selectedPaths() const
{
    std::vector<core::files::Path> paths;
    paths.reserve(chosenFiles.size());
    for (const auto& file : chosenFiles)
        paths.emplace_back(file);
    return paths;
}

void OpenPanel::previewFileSelected(const std::string&) {}
} // namespace bv::gui::controls
