/*
 * Checks the editor's script language at three levels: one action by itself, a text split into
 * actions, and a script file. Expected actions are built by small helpers and compared field by
 * field. Mistakes in the text must raise usage errors, while a file that can't serve as a script
 * must raise a failure. Tables of good and bad texts drive the parameterised tests, so a new case
 * is one more entry.
 */
#include "bv/host/EditorScript.h"
#include "bv/host/HostError.h"

#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace bv::host
{
namespace
{
using Kind = EditorAction::Kind;

struct GoodAction
{
    const char* text;
    EditorAction expected;
};

// Starts from a default EditorAction and sets just the kind. The other helpers add the fields
// their action uses and leave the rest at their defaults.
EditorAction action(Kind kind)
{
    EditorAction made;
    made.kind = kind;
    return made;
}

EditorAction waitFor(int milliseconds)
{
    auto made = action(Kind::wait);
    made.milliseconds = milliseconds;
    return made;
}

// Serves the actions that need one point, and gives a drag its starting point.
EditorAction at(Kind kind, int x, int y)
{
    auto made = action(kind);
    made.x = x;
    made.y = y;
    return made;
}

// The step count is always passed in, so a table entry shows it even when the text leaves it out.
EditorAction dragged(int x, int y, int toX, int toY, int steps)
{
    auto made = at(Kind::drag, x, y);
    made.toX = toX;
    made.toY = toY;
    made.steps = steps;
    return made;
}

EditorAction shot(const char* path)
{
    auto made = action(Kind::screenshot);
    made.path = path;
    return made;
}

// Compares the fields of all kinds whatever the action is, so a parser that filled in a path for a
// click, say, would be noticed. The text goes into each message because the line number alone
// doesn't tell which case failed.
void expectSame(const EditorAction& actual, const EditorAction& expected, const std::string& text)
{
    EXPECT_EQ(actual.kind, expected.kind) << text;
    EXPECT_EQ(actual.milliseconds, expected.milliseconds) << text;
    EXPECT_EQ(actual.x, expected.x) << text;
    EXPECT_EQ(actual.y, expected.y) << text;
    EXPECT_EQ(actual.toX, expected.toX) << text;
    EXPECT_EQ(actual.toY, expected.toY) << text;
    EXPECT_EQ(actual.steps, expected.steps) << text;
    EXPECT_EQ(actual.path, expected.path) << text;
}

class EditorActionReads : public testing::TestWithParam<GoodAction>
{
};

TEST_P(EditorActionReads, ItsKindAndNumbers)
{
    expectSame(EditorScript::parseAction(GetParam().text), GetParam().expected, GetParam().text);
}

// Covers both ends of the ranges, such as 0 and 600000 for wait. "007" is decimal 7. A drag
// without a step count gets 10. A screenshot takes the rest of the text as its path, so inner
// spaces stay while outer ones go, and the ending may be in capitals.
INSTANTIATE_TEST_SUITE_P(Table, EditorActionReads,
                         testing::Values(GoodAction{"wait 500", waitFor(500)}, GoodAction{"wait 0", waitFor(0)},
                                         GoodAction{"wait 600000", waitFor(600000)},
                                         GoodAction{"  wait\t250  ", waitFor(250)},
                                         GoodAction{"move 0 0", at(Kind::move, 0, 0)},
                                         GoodAction{"click 400 67", at(Kind::click, 400, 67)},
                                         GoodAction{"click 007 100000", at(Kind::click, 7, 100000)},
                                         GoodAction{"drag 100 380 140 340", dragged(100, 380, 140, 340, 10)},
                                         GoodAction{"drag 100 380 140 340 4", dragged(100, 380, 140, 340, 4)},
                                         GoodAction{"drag 1 2 3 4 1000", dragged(1, 2, 3, 4, 1000)},
                                         GoodAction{"screenshot out/editor.png", shot("out/editor.png")},
                                         GoodAction{"screenshot  my editor.PNG ", shot("my editor.PNG")},
                                         GoodAction{"print-parameters", action(Kind::printParameters)},
                                         GoodAction{"size", action(Kind::size)}));

// The message is a part to be found anywhere in the error's text.
struct BadAction
{
    const char* text;
    const char* message;
};

// The message of the usage error that reading the text gives, "accepted" when there is none.
template <typename Read> std::string usageErrorOf(Read read)
{
    try
    {
        read();
    }
    catch (const HostError& error)
    {
        // An expectation doesn't stop the function, so even with a wrong kind the message still
        // goes back to be checked.
        EXPECT_EQ(error.getKind(), HostError::Kind::usage) << error.what();
        return error.what();
    }
    // Contains none of the messages looked for, so a text wrongly accepted fails in the caller's
    // own check.
    return "accepted";
}

class EditorActionRefuses : public testing::TestWithParam<BadAction>
{
};

TEST_P(EditorActionRefuses, SayingWhatIsWrong)
{
    // GetParam is a static member in GoogleTest, so the lambda can call it without capturing
    // anything.
    const auto message = usageErrorOf([] { EditorScript::parseAction(GetParam().text); });
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

// Action names are case sensitive: "Click" is unknown. Limits are tried one step outside, at
// 600001, 100001 and 1001. 99999999999 doesn't fit a 32-bit int and must be refused, not wrapped
// into range. With a wrong number of words the message quotes the whole action, with a bad number
// just that word. ".png" alone has an ending but no name.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorActionRefuses,
    testing::Values(BadAction{"jump 1 2", "unknown action 'jump' (the actions: wait, move, click, drag, screenshot, "
                                          "print-parameters, size, stop)"},
                    BadAction{"Click 1 2", "unknown action 'Click'"}, BadAction{"wait", "wait wants 'wait 500'"},
                    BadAction{"wait 1 2", "wait wants 'wait 500', not 'wait 1 2'"},
                    BadAction{"wait -5", "wait wants milliseconds from 0 to 600000, not '-5'"},
                    BadAction{"wait 600001", "wait wants milliseconds from 0 to 600000, not '600001'"},
                    BadAction{"wait 1.5", "not '1.5'"}, BadAction{"wait 99999999999", "not '99999999999'"},
                    BadAction{"click 400", "click wants 'click 400 67', not 'click 400'"},
                    BadAction{"click 400 67 1", "click wants 'click 400 67'"},
                    BadAction{"click -1 67", "click wants editor pixels from 0 to 100000, not '-1'"},
                    BadAction{"move 100001 0", "move wants editor pixels from 0 to 100000, not '100001'"},
                    BadAction{"move x 0", "not 'x'"},
                    BadAction{"drag 1 2 3", "drag wants 'drag 100 380 140 340 [steps]'"},
                    BadAction{"drag 1 2 3 4 5 6", "drag wants"},
                    BadAction{"drag 1 2 3 4 0", "drag wants steps from 1 to 1000, not '0'"},
                    BadAction{"drag 1 2 3 4 1001", "drag wants steps from 1 to 1000, not '1001'"},
                    BadAction{"screenshot", "screenshot wants a file name ending in .png"},
                    BadAction{"screenshot editor.jpg", "screenshot wants a file name ending in .png"},
                    BadAction{"screenshot .png", "screenshot wants a file name ending in .png"},
                    BadAction{"size 800", "size takes nothing, not 'size 800'"},
                    BadAction{"print-parameters all", "print-parameters takes nothing"}));

TEST(EditorScript, SplitsAtSemicolonsAndLinesAndSkipsCommentsAndBlanks)
{
    // The note in the fourth line holds a semicolon, so comments must be dropped before the split,
    // or "not an action" would be read as one. The second line gives wait and click, the fifth
    // drag and size, with the blank between ";;" skipped, and the last gives screenshot without
    // needing a line break. That makes five.
    const auto actions =
        EditorScript::parse("# open, then the mode\r\nwait 100; click 400 67;\n\n  # a note; not an action\n"
                            "drag 1 2 3 4 ;; size\nscreenshot a b.png",
                            "test.txt");
    ASSERT_EQ(actions.size(), 5u);
    expectSame(actions[0], waitFor(100), "wait");
    expectSame(actions[1], at(Kind::click, 400, 67), "click");
    expectSame(actions[2], dragged(1, 2, 3, 4, 10), "drag");
    expectSame(actions[3], action(Kind::size), "size");
    expectSame(actions[4], shot("a b.png"), "screenshot");
}

// Unlike in BadAction, the message here is how the error must begin.
struct BadScript
{
    const char* text;
    const char* message;
};

class EditorScriptRefuses : public testing::TestWithParam<BadScript>
{
};

TEST_P(EditorScriptRefuses, NamingWhereAndWhich)
{
    const auto message = usageErrorOf([] { EditorScript::parse(GetParam().text, "run.txt"); });
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "begins with". The script's name must come first.
    EXPECT_EQ(message.rfind(GetParam().message, 0), 0u) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditorScriptRefuses,
    testing::Values(BadScript{"size; clik 1 2", "run.txt, action 'clik 1 2': unknown action 'clik'"},
                    // CRLF counts as one line break.
                    BadScript{"size\r\n# note\r\n\r\nwait x", "run.txt line 4, action 'wait x': wait wants"},
                    BadScript{"", "run.txt holds no action"},
                    BadScript{" ; ;\n# only a note\n", "run.txt holds no action"}));

TEST(EditorScript, ReadsAFileAndRefusesOnesThatAreNoScripts)
{
    test::TemporaryFolder folder;
    const auto script = folder.file("actions.txt");
    ASSERT_TRUE(script.replaceWithText("# the mode page\nclick 400 67\nscreenshot shot.png\n"));
    const auto actions = EditorScript::read(script);
    ASSERT_EQ(actions.size(), 2u);
    expectSame(actions[1], shot("shot.png"), "screenshot");

    // The counterpart of usageErrorOf for files, wanting the failure kind. Both returns are
    // std::string because a lambda with a deduced type needs them to agree.
    const auto failureOf = [](const juce::File& file)
    {
        try
        {
            EditorScript::read(file);
        }
        catch (const HostError& error)
        {
            EXPECT_EQ(error.getKind(), HostError::Kind::failure) << error.what();
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    EXPECT_NE(failureOf(folder.file("missing.txt")).find("no script file"), std::string::npos);
    const auto binary = folder.file("binary.txt");
    // Without the zero byte this would be a valid script, so that byte must be what gets it
    // refused. The array has no terminator added, and sizeof gives its six bytes.
    const char bytes[] = {'s', 'i', 'z', 'e', '\0', '\n'};
    ASSERT_TRUE(binary.replaceWithData(bytes, sizeof bytes));
    EXPECT_NE(failureOf(binary).find("is not a text file"), std::string::npos);
    const auto large = folder.file("large.txt");
    // Dividing by the five bytes of "size\n" and adding one always goes over the limit: a limit of
    // 1000 would give 201 copies, at least 1005 bytes. Each line is a valid action, which leaves
    // size as the reason to refuse.
    ASSERT_TRUE(large.replaceWithText(juce::String::repeatedString("size\n", EditorScript::maximumFileBytes / 5 + 1)));
    EXPECT_NE(failureOf(large).find("is too large for a script"), std::string::npos);

    // Here the file can be read and its text is wrong, so a usage error is due. The message begins
    // with the bare file name, not the full path, then the line.
    ASSERT_TRUE(script.replaceWithText("size\nwait soon\n"));
    const auto message = usageErrorOf([&script] { EditorScript::read(script); });
    EXPECT_EQ(message.rfind("actions.txt line 2, action 'wait soon'", 0), 0u) << message;
}
} // namespace
} // namespace bv::host
