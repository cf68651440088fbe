/*
 * Runs the static Clipboard functions against an in-memory backend and checks both what they
 * return and which calls reached the backend. A ScopedFakeClipboard has to exist before Clipboard
 * is used: it installs its fake for the scope and sets the backend to null on leaving, so counters
 * and contents start fresh. The tests then stage a busy clipboard, a refused emptying or odd
 * contents through the fake's public fields, call Clipboard, and read the same fields back.
 */
#include "FakeClipboardBackend.h"

#include "bv/gui/base/Clipboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

using bv::gui::base::Clipboard;
using bv::test::ScopedFakeClipboard;

TEST(Clipboard, TextWrittenIsReadBack)
{
    ScopedFakeClipboard fake;
    // The literal is split before "e" because e is a hex digit and would otherwise be read as part
    // of the \x9f escape.
    const std::string text = "Gr\xc3\xbc\xc3\x9f"
                             "e \xe2\x82\xac \xf0\x9f\x8e\xb5"; // "Grüße € 🎵"

    ASSERT_TRUE(Clipboard::setText(Clipboard::instance(), text));
    EXPECT_EQ(Clipboard::text(Clipboard::instance()), std::optional<std::string>(text));
    EXPECT_FALSE(fake->isOpen);
}

TEST(Clipboard, ClipboardHeldBrieflyByAnotherProcessOpensOnARetry)
{
    struct Case
    {
        int refusedOpens;
        bool opens;
        int attempts;
    };
    // Six attempts are the limit: five refusals still leave the sixth to succeed, while six
    // refusals use them all up and open gives false.
    for (const auto& c : {Case{0, true, 1}, Case{3, true, 4}, Case{5, true, 6}, Case{6, false, 6}})
    {
        ScopedFakeClipboard fake;
        fake->refusedOpens = c.refusedOpens;
        const auto start = std::chrono::steady_clock::now();

        EXPECT_EQ(Clipboard::open(nullptr), c.opens) << c.refusedOpens;

        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(fake->openAttempts, c.attempts) << c.refusedOpens;
        // Every failed attempt is followed by a close, and every retry by at least 1 ms of waiting.
        EXPECT_EQ(fake->closes, c.refusedOpens) << c.refusedOpens;
        EXPECT_GE(waited, std::chrono::milliseconds(c.attempts - 1)) << c.refusedOpens;
        // Comes after the count of closes has been compared, since closing here can add to it.
        Clipboard::close();
    }
}

TEST(Clipboard, BusyClipboardGivesUpSilently)
{
    ScopedFakeClipboard fake;
    fake->contents = "kept";
    // 100 refusals outlast the six attempts of setText and the later ones of text, so neither call
    // gets the clipboard open.
    fake->refusedOpens = 100;

    EXPECT_FALSE(Clipboard::setText(Clipboard::instance(), "new"));
    EXPECT_EQ(Clipboard::text(Clipboard::instance()), std::nullopt);
    EXPECT_EQ(fake->contents, std::optional<std::string>("kept"));
    EXPECT_FALSE(fake->isOpen);
}

TEST(Clipboard, RefusedEmptyingWritesNothingAndCloses)
{
    ScopedFakeClipboard fake;
    fake->contents = "kept";
    // Opening still works here; only empty() fails, so setText has to stop before writeText and
    // yet close what it opened.
    fake->refusesEmpty = true;

    EXPECT_FALSE(Clipboard::setText(Clipboard::instance(), "new"));
    EXPECT_EQ(fake->writes, 0);
    EXPECT_FALSE(fake->isOpen);
}

TEST(Clipboard, TextIsCheckedAtTheBoundary)
{
    struct Case
    {
        std::optional<std::string> held;
        std::optional<std::string> read;
    };
    // Malformed text reads as an empty string, not as nullopt, which is kept for a clipboard
    // without text. The explicit length 5 keeps the bytes after the NUL in the last row; the bare
    // literal would already stop at "ab".
    const Case cases[] = {
        {std::nullopt, std::nullopt},                  // a clipboard without text
        {std::string(), std::string()},                // empty text
        {std::string("abc"), std::string("abc")},      //
        {std::string("\xed\xa0\x80x"), std::string()}, // an unpaired surrogate encoded in UTF-8
        {std::string("ab\xc3"), std::string()},        // a sequence cut short
        {std::string("ab\0cd", 5), std::string("ab")}, // the text ends at its first NUL
    };
    for (const auto& c : cases)
    {
        ScopedFakeClipboard fake;
        fake->contents = c.held;
        EXPECT_EQ(Clipboard::text(Clipboard::instance()), c.read);
        EXPECT_FALSE(fake->isOpen);
    }
}

TEST(Clipboard, MalformedTextIsWrittenAsEmpty)
{
    ScopedFakeClipboard fake;
    fake->contents = "old";

    // 0xff occurs in no UTF-8 sequence. The call still succeeds and replaces "old", but with
    // nothing rather than with the valid part.
    ASSERT_TRUE(Clipboard::setText(Clipboard::instance(), "a\xff"
                                                          "b"));
    EXPECT_EQ(fake->contents, std::optional<std::string>(std::string()));
}
