/*
 * Checks what the open and save panels ask of the platform's file dialog and what they make of the
 * answer. A factory installed by the fixture hands the panels a scripted dialog, which stores the
 * request and the closing callback in a DialogScript instead of showing anything. The test then
 * closes the dialog with a list of paths, and the panel works out its files, folder and remembered
 * folder before it calls the completion. A run returns at once, so results exist only after the
 * close.
 */
#include "bv/gui/controls/FileDialog.h"
#include "bv/gui/controls/OpenPanel.h"
#include "bv/gui/controls/SavePanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using bv::gui::controls::FileDialog;
using bv::gui::controls::FileDialogMode;
using bv::gui::controls::FileDialogRequest;
using bv::gui::controls::OpenPanel;
using bv::gui::controls::SavePanel;

namespace
{
// Stands in for the platform's dialog: it records what the panel asked for, and the test plays the
// user by closing it with a choice.
struct DialogScript
{
    // Keeps the request of the last dialog shown and is not reset by closing it.
    std::optional<FileDialogRequest> request;
    // Set from show until the close or the destruction of the dialog, which makes it the sign that
    // a dialog is open.
    FileDialog::Closed onClosed;
    int created = 0;
    int destroyed = 0;

    bool isOpen() const { return static_cast<bool>(onClosed); }

    // The user's choice; no paths is a cancel.
    void close(std::vector<std::string> paths)
    {
        // A failed assertion leaves just this function; the calling test goes on.
        ASSERT_TRUE(isOpen());
        // Moved out before the call, because the callback leads to the destruction of the dialog,
        // and its destructor clears onClosed. Called in place, the function object would be
        // destroyed while it is running.
        auto callback = std::move(onClosed);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly for
        // isOpen.
        onClosed = nullptr;
        callback(std::move(paths));
    }
};

// The panel owns the dialog, so what the test needs afterwards lives in the script, which belongs
// to the fixture and outlasts both.
class ScriptedDialog : public FileDialog
{
public:
    explicit ScriptedDialog(DialogScript& scriptToUse) : script(scriptToUse) { ++script.created; }
    ~ScriptedDialog() override
    {
        ++script.destroyed;
        // A dialog destroyed while open can no longer be closed, so no callback into a panel that
        // is gone remains.
        script.onClosed = nullptr;
    }

    // Returns immediately with the dialog still open, as the panels expect of an asynchronous
    // dialog.
    void show(const FileDialogRequest& request, Closed onClosed) override
    {
        script.request = request;
        script.onClosed = std::move(onClosed);
    }

private:
    DialogScript& script;
};

class FilePanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory refers to this fixture and must not outlive it; TearDown replaces it with an
        // empty one.
        FileDialog::setFactory([this] { return std::make_unique<ScriptedDialog>(script); });
        // The test's name in the path keeps tests that run side by side out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() /
                 ("bv-file-panels-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left behind.
        std::filesystem::remove_all(folder);
        // The full stop in the folder's name is deliberate: it must not be taken for the extension
        // of a file inside it.
        std::filesystem::create_directories(folder / "sub.presets");
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the test begins.
        std::ofstream(folder / "existing.txt") << "x";
    }

    void TearDown() override
    {
        FileDialog::setFactory({});
        std::filesystem::remove_all(folder);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    DialogScript script;
    std::filesystem::path folder;
};
} // namespace

// The open dialog ends every pattern with the separator, the save dialog only joins them; an extension
// given with its full stop makes the same pattern as one without.
TEST_F(FilePanel, PatternsFromTheExtensions)
{
    struct Case
    {
        bool save;
        std::vector<std::string> extensions;
        std::string patterns;
    };
    const Case cases[] = {
        {false, {}, ""}, {false, {"txt"}, "*.txt;"}, {false, {"txt", ".png"}, "*.txt;*.png;"},
        {true, {}, ""},  {true, {"bvp"}, "*.bvp"},   {true, {"txt", ".png"}, "*.txt;*.png"},
    };
    for (const auto& c : cases)
    {
        // A SavePanel is used through the OpenPanel type, so the same calls must give save
        // behaviour.
        std::unique_ptr<OpenPanel> panel = c.save ? std::make_unique<SavePanel>() : std::make_unique<OpenPanel>();
        for (const auto& extension : c.extensions)
            panel->addExtension(extension);
        ASSERT_TRUE(panel->run(""));
        EXPECT_EQ(script.request->patterns, c.patterns);
        EXPECT_EQ(script.request->title, c.save ? "Save" : "Open");
        EXPECT_EQ(script.request->mode, c.save ? FileDialogMode::SaveFile : FileDialogMode::OpenFile);
        EXPECT_EQ(script.request->warnsAboutOverwriting, c.save);
        // Closing with no paths is a cancel; it ends the run before the panel goes out of scope.
        script.close({});
    }
}

TEST_F(FilePanel, OpenModesFollowTheOptions)
{
    struct Case
    {
        bool directories;
        bool multiple;
        FileDialogMode mode;
    };
    // Choosing directories wins over multiple selection: the last two cases ask for the same mode.
    for (const auto& c :
         {Case{false, false, FileDialogMode::OpenFile}, Case{false, true, FileDialogMode::OpenFiles},
          Case{true, false, FileDialogMode::ChooseDirectory}, Case{true, true, FileDialogMode::ChooseDirectory}})
    {
        OpenPanel panel;
        panel.setChoosesDirectories(c.directories);
        panel.setAllowsMultipleSelection(c.multiple);
        ASSERT_TRUE(panel.run(""));
        EXPECT_EQ(script.request->mode, c.mode);
        script.close({});
    }
}

TEST_F(FilePanel, StartFolderIsUsedOnlyWhenItIsAnExistingFolder)
{
    // The save dialog is given the current folder when there is no usable start folder, whereas
    // the open dialog gets an empty location.
    const auto cwd = std::filesystem::current_path().string();
    struct Case
    {
        std::string start;
        std::string openLocation;
        std::string saveLocation;
    };
    // An existing file is rejected like a missing path, because the start has to be a folder.
    const Case cases[] = {
        {path("sub.presets"), path("sub.presets"), path("sub.presets")},
        {path("missing"), "", cwd},
        {path("existing.txt"), "", cwd},
        {"", "", cwd},
    };
    for (const auto& c : cases)
    {
        OpenPanel open;
        ASSERT_TRUE(open.run(c.start));
        EXPECT_EQ(script.request->initialLocation, c.openLocation) << c.start;
        script.close({});

        SavePanel save;
        ASSERT_TRUE(save.run(c.start));
        EXPECT_EQ(script.request->initialLocation, c.saveLocation) << c.start;
        script.close({});
    }
}

TEST_F(FilePanel, SaveProposesTheDefaultFileNameInTheStartFolder)
{
    SavePanel panel;
    panel.setDefaultFileName("Init.bvp");
    ASSERT_TRUE(panel.run(path("sub.presets")));
    // The location passed on is then a file path, the start folder joined with the name, and the
    // file need not exist.
    EXPECT_EQ(script.request->initialLocation, (folder / "sub.presets" / "Init.bvp").string());
    script.close({});
}

TEST_F(FilePanel, OpenResultsGiveTheFilesAndTheirFolder)
{
    struct Case
    {
        bool directories;
        bool multiple;
        std::vector<std::string> chosen;
        std::vector<std::string> files;
        std::string chosenPath;
    };
    // The chosen path is the parent of a chosen file but the folder itself if a folder was chosen,
    // even when the panel was not set to choose directories. Several files keep the order of the
    // dialog: b.txt stays before a.txt.
    const Case cases[] = {
        {false, false, {path("existing.txt")}, {path("existing.txt")}, folder.string()},
        {false, false, {path("sub.presets")}, {path("sub.presets")}, path("sub.presets")},
        {true, false, {path("sub.presets")}, {path("sub.presets")}, path("sub.presets")},
        {false, true, {path("b.txt"), path("a.txt")}, {path("b.txt"), path("a.txt")}, folder.string()},
    };
    for (const auto& c : cases)
    {
        OpenPanel panel;
        panel.setChoosesDirectories(c.directories);
        panel.setAllowsMultipleSelection(c.multiple);
        // Tells three states apart: not completed yet, cancelled, and chosen.
        std::optional<bool> result;
        ASSERT_TRUE(panel.run("", [&](bool chosen) { result = chosen; }));
        EXPECT_FALSE(result.has_value()) << "the run does not wait for the dialog";
        script.close(c.chosen);

        EXPECT_EQ(result, std::optional<bool>(true));
        EXPECT_EQ(panel.getChosenFiles(), c.files);
        EXPECT_EQ(panel.getChosenPath(), c.chosenPath);
        const auto paths = panel.selectedPaths();
        ASSERT_EQ(paths.size(), c.files.size());
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(paths[i].toString(), c.files[i]);
    }
}

TEST_F(FilePanel, SavedNameWithoutExtensionGetsTheFirstExtension)
{
    struct Case
    {
        std::string typed;
        std::string saved;
    };
    // The first extension added is the default, so "Lead" becomes "Lead.txt". "Lead.bvp" already
    // has one and is left alone.
    const Case cases[] = {
        {path("Lead"), path("Lead.txt")},
        {path("Lead.bvp"), path("Lead.bvp")},
        // A full stop in a folder's name is no extension of the file.
        {path("sub.presets/Lead"), path("sub.presets/Lead.txt")},
    };
    for (const auto& c : cases)
    {
        SavePanel panel;
        panel.addExtension("txt");
        panel.addExtension("bvp");
        std::optional<bool> result;
        ASSERT_TRUE(panel.run(folder.string(), [&](bool chosen) { result = chosen; }));
        script.close({c.typed});

        EXPECT_EQ(result, std::optional<bool>(true));
        EXPECT_EQ(panel.getChosenFiles(), std::vector<std::string>{c.saved});
        EXPECT_EQ(panel.getChosenPath(), std::filesystem::path(c.saved).parent_path().string());
    }
}

// A successful run comes first, so that the cancel has something to clear and something to keep.
TEST_F(FilePanel, CancelLeavesNoResultAndTheRememberedFolder)
{
    for (const bool save : {false, true})
    {
        std::unique_ptr<OpenPanel> panel = save ? std::make_unique<SavePanel>() : std::make_unique<OpenPanel>();
        panel->setRemembersFolder(true);
        ASSERT_TRUE(panel->run(""));
        script.close({path("sub.presets/a.bvp")});
        ASSERT_EQ(panel->getRememberedFolder(), std::optional<std::string>(path("sub.presets")));

        std::optional<bool> result;
        // Starts in another folder than the remembered one. The check after the cancel thus also
        // shows that a mere start folder is not remembered.
        ASSERT_TRUE(panel->run(folder.string(), [&](bool chosen) { result = chosen; }));
        script.close({});

        EXPECT_EQ(result, std::optional<bool>(false));
        EXPECT_TRUE(panel->getChosenFiles().empty());
        EXPECT_TRUE(panel->getChosenPath().empty());
        // The cancel empties the files and the path of the run before, but the remembered folder
        // survives it.
        EXPECT_EQ(panel->getRememberedFolder(), std::optional<std::string>(path("sub.presets")));
    }
}

TEST_F(FilePanel, RememberedFolderIsWhereTheNextRunStarts)
{
    for (const bool save : {false, true})
    {
        std::unique_ptr<OpenPanel> panel = save ? std::make_unique<SavePanel>() : std::make_unique<OpenPanel>();
        panel->setRemembersFolder(true);
        ASSERT_TRUE(panel->run(folder.string()));
        // The remembered folder is that of the chosen file, sub.presets, and not the one the run
        // started in.
        script.close({path("sub.presets/first.bvp")});

        ASSERT_TRUE(panel->run(""));
        EXPECT_EQ(script.request->initialLocation, path("sub.presets"));
        script.close({});

        // A start folder of its own wins over the remembered one.
        ASSERT_TRUE(panel->run(folder.string()));
        EXPECT_EQ(script.request->initialLocation, folder.string());
        script.close({});
    }
}

TEST_F(FilePanel, WithoutRememberingTheNextRunStartsNowhereInParticular)
{
    OpenPanel panel;
    ASSERT_TRUE(panel.run(folder.string()));
    script.close({path("sub.presets/first.bvp")});
    ASSERT_TRUE(panel.run(""));
    // The same steps as with remembering, but the earlier choice leaves no trace in the next
    // request.
    EXPECT_EQ(script.request->initialLocation, "");
    EXPECT_FALSE(panel.getRememberedFolder().has_value());
    script.close({});
}

// Fixes the order at a close: the dialog is destroyed and the results are stored before the
// completion runs, so the completion can read them from the panel.
TEST_F(FilePanel, TheDialogLivesFromRunToItsCloseAndTheResultsComeBeforeTheCompletion)
{
    OpenPanel panel;
    panel.setRemembersFolder(true);
    bool completed = false;
    ASSERT_TRUE(panel.run("",
                          [&](bool chosen)
                          {
                              completed = true;
                              EXPECT_TRUE(chosen);
                              // The panel already counts as finished inside its own completion.
                              EXPECT_FALSE(panel.isRunning());
                              EXPECT_EQ(script.destroyed, 1);
                              EXPECT_EQ(panel.getChosenFiles(), std::vector<std::string>{path("existing.txt")});
                              EXPECT_EQ(panel.getRememberedFolder(), std::optional<std::string>(folder.string()));
                          }));
    EXPECT_TRUE(panel.isRunning());
    EXPECT_EQ(script.created, 1);

    // A second run while the dialog is open is refused and shows nothing.
    bool secondCompleted = false;
    EXPECT_FALSE(panel.run("", [&](bool) { secondCompleted = true; }));
    // The factory was not asked for a second dialog, and the refused completion is dropped, as the
    // last check shows.
    EXPECT_EQ(script.created, 1);

    script.close({path("existing.txt")});
    EXPECT_TRUE(completed);
    EXPECT_FALSE(secondCompleted);
}

// Destroying the panel destroys its dialog as well, and that is not reported as a cancel: a
// completion called here would reach an owner that is letting go of the panel.
TEST_F(FilePanel, DestroyingAPanelWithItsDialogOpenCompletesNothing)
{
    bool completed = false;
    {
        // The inner scope destroys the panel while its dialog is open, before the checks below.
        SavePanel panel;
        ASSERT_TRUE(panel.run("", [&](bool) { completed = true; }));
    }
    EXPECT_EQ(script.destroyed, 1);
    EXPECT_FALSE(script.isOpen());
    EXPECT_FALSE(completed);
}
