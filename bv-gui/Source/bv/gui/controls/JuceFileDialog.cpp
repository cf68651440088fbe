/*
 * Shows an asynchronous JUCE file chooser for a request and passes the chosen paths to a callback.
 * The request's mode becomes chooser flags and its UTF-8 strings become JUCE strings. The chooser
 * lives in the private implementation, so it stays alive after show() returns, until the next
 * show() or the dialog's destruction.
 */
#include "bv/gui/controls/JuceFileDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bv::gui::controls
{
class JuceFileDialog::Pimpl
{
public:
    // Null until the first show(); each later show() replaces the chooser, destroying the previous
    // one.
    std::unique_ptr<juce::FileChooser> chooser;
};

namespace
{
int flagsFor(const FileDialogRequest& request)
{
    using Browser = juce::FileBrowserComponent;
    switch (request.mode)
    {
    case FileDialogMode::OpenFile:
        return Browser::openMode | Browser::canSelectFiles;
    case FileDialogMode::OpenFiles:
        return Browser::openMode | Browser::canSelectFiles | Browser::canSelectMultipleItems;
    case FileDialogMode::ChooseDirectory:
        return Browser::openMode | Browser::canSelectDirectories;
    case FileDialogMode::SaveFile:
        return Browser::saveMode | Browser::canSelectFiles |
               (request.warnsAboutOverwriting ? Browser::warnAboutOverwriting : 0);
    }
    // Reached only by a mode value outside the cases above, which is then treated like OpenFile.
    return Browser::openMode | Browser::canSelectFiles;
}

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}
} // namespace

JuceFileDialog::JuceFileDialog() : pimpl(std::make_unique<Pimpl>()) {}

// Destroying the framework's chooser closes an open dialog without calling back.
JuceFileDialog::~JuceFileDialog() = default;

void JuceFileDialog::show(const FileDialogRequest& request, Closed onClosed)
{
    // A relative or empty location gives an empty file object, which leaves the starting folder to
    // JUCE.
    const auto location = fromUtf8(request.initialLocation);
    // The framework's file object takes absolute paths only.
    const auto initial = juce::File::isAbsolutePath(location) ? juce::File(location) : juce::File();
    pimpl->chooser =
        std::make_unique<juce::FileChooser>(fromUtf8(request.title), initial, fromUtf8(request.patterns), true);
    // The callback may destroy this dialog: it touches nothing of the chooser after onClosed.
    pimpl->chooser->launchAsync(flagsFor(request),
                                [onClosed = std::move(onClosed)](const juce::FileChooser& chooser)
                                {
                                    // Cancelling gives no results, so onClosed then receives an
                                    // empty vector.
                                    std::vector<std::string> paths;
                                    for (const auto& file : chooser.getResults())
                                        paths.push_back(file.getFullPathName().toStdString());
                                    onClosed(std::move(paths));
                                });
}
} // namespace bv::gui::controls
