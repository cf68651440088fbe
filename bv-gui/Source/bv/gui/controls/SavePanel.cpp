/*
 * Runs the save variant of the panel: it proposes a folder and file name, shows the dialog, and
 * completes the name that comes back. It shares the result fields, the chooser guard and finishRun
 * with OpenPanel, but builds its own request and handles the answer itself. A cancelled dialog
 * leaves the results empty.
 */
#include "bv/gui/controls/SavePanel.h"

#include <filesystem>
#include <system_error>

namespace bv::gui::controls
{
namespace
{
std::string withoutLeadingFullStop(const std::string& extension)
{
    // Searching backwards from position 0 can match just the first character, so ".txt" becomes
    // "txt" while "tar.gz" stays whole.
    return extension.rfind('.', 0) == 0 ? extension.substr(1) : extension;
}

std::string currentFolder()
{
    // With an error code, a failed lookup is reported here instead of thrown as a filesystem
    // error, and the result is an empty string.
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.u8string();
}
} // namespace

SavePanel::SavePanel()
{
    title = "Save";
    allowsMultipleSelection = false;
}

SavePanel::~SavePanel() = default;

bool SavePanel::run(const std::string& startFolder, Completion completion)
{
    if (isRunning())
        return false;

    auto start = startFolder;
    if (start.empty() && rememberedFolder.has_value())
        start = *rememberedFolder;
    chosenPath.clear();
    chosenFiles.clear();

    FileDialogRequest request;
    request.title = title;
    // Unlike the open dialog's, these patterns have no separator after the last one. An extension
    // given with its full stop makes the same pattern as one without.
    for (const auto& extension : extensions)
        request.patterns += (request.patterns.empty() ? "*." : ";*.") + withoutLeadingFullStop(extension);

    // The current folder is the fallback when the start folder, given or remembered, is empty or
    // is not a directory.
    auto location = currentFolder();
    if (!start.empty() && core::files::Path(start).isDirectory())
        location = core::files::Path(start).toString();
    if (!defaultFileName.empty())
    {
        // One separator must stand between folder and name: with "/" as separator, "/home" and
        // "a.txt" give "/home/a.txt", while a location already ending in it gets no second. The
        // size test keeps the subtraction from wrapping below zero.
        const auto separator = std::string(core::files::pathSeparator());
        const bool endsWithSeparator =
            location.size() >= separator.size() &&
            location.compare(location.size() - separator.size(), separator.size(), separator) == 0;
        location += (endsWithSeparator ? "" : separator) + defaultFileName;
    }
    request.initialLocation = location;
    request.mode = choosesDirectories ? FileDialogMode::ChooseDirectory : FileDialogMode::SaveFile;
    request.warnsAboutOverwriting = !choosesDirectories;

    chooser = FileDialog::create();
    chooser->show(request, [this, completion = std::move(completion)](std::vector<std::string> paths)
                  { dialogClosed(std::move(paths), completion); });
    return true;
}

void SavePanel::dialogClosed(std::vector<std::string> paths, Completion completion)
{
    // This runs inside the dialog's own callback, so the completion was copied out of it first.
    chooser.reset();

    const bool chosen = !paths.empty();
    if (chosen)
    {
        auto file = paths.front();
        // With "wav" as the first extension, "take" becomes "take.wav"; a name that already has an
        // extension is kept, even one not in the list.
        if (!choosesDirectories && !extensions.empty() && core::files::Path(file).getExtension().empty())
            file += "." + withoutLeadingFullStop(extensions.front());
        chosenFiles.push_back(file);
        chosenPath = folderOf(file);
    }
    finishRun(chosen, completion);
}
} // namespace bv::gui::controls
