/*
 * Checks UTF-8 strings that are indexed by code point, file paths built on them, conversion to and
 * from UTF-16, and small text helpers. Utf8String counts lengths and positions in code points,
 * while byteOffsets gives positions in bytes, and several cases use two-byte characters to keep
 * the two apart. Non-ASCII text is mostly spelled as byte escapes, so the expected bytes do not
 * depend on the source encoding.
 */
#include "bv/core/io/SerializationContext.h"
#include "bv/core/io/SerializedNode.h"
#include "bv/core/io/TextUtilities.h"
#include "bv/core/io/URL.h"
#include "bv/core/io/Utf8String.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <string>
#include <vector>

using bv::core::io::URL;
using bv::core::io::Utf8String;

TEST(Utf8String, SplitsIntoCodePointsWithByteOffsets)
{
    // The literal is split because a hex escape takes as many digits as follow; "\xB1b" would be
    // read as one escape.
    const Utf8String text("a\xC3\xB1"
                          "b");
    EXPECT_EQ(text.length(), 3);
    // The second character fills bytes 1 and 2, so the third starts at 3.
    EXPECT_EQ(text.byteOffsets(), (std::vector<std::int64_t>{0, 1, 3}));
    EXPECT_EQ(text.at(1), "\xC3\xB1");
    EXPECT_EQ(text.substring(1, 1), "\xC3\xB1");
    // A count of -1 means up to the end. A count that is too large is cut there, and a start past
    // the end gives an empty text.
    EXPECT_EQ(text.substring(1, -1), "\xC3\xB1"
                                     "b");
    EXPECT_EQ(text.substring(1, 0), "");
    EXPECT_EQ(text.substring(2, 10), "b");
    EXPECT_EQ(text.substring(5, 1), "");
    EXPECT_EQ(text.at(3), "");
    EXPECT_TRUE(Utf8String().isEmpty());
}

TEST(Utf8String, MalformedBytesAreCodePointsOfTheirOwn)
{
    struct Case
    {
        std::string bytes;
        std::vector<std::string> codePoints;
    };
    const Case cases[] = {
        // A cut-off three-byte sequence at the end.
        {"a\xE2\x80", {"a", "\xE2", "\x80"}},
        // A stray continuation byte and a byte that leads nothing.
        {"\x80x\xFF", {"\x80", "x", "\xFF"}},
        // A lead byte followed by ASCII instead of continuation bytes.
        {"\xF0"
         "abc",
         {"\xF0", "a", "b", "c"}},
        {"\xF0\x9F\x8E\xB5", {"\xF0\x9F\x8E\xB5"}},
    };
    // In these cases the bad bytes are kept one by one, so joining the code points gives back the
    // input.
    for (const auto& c : cases)
        EXPECT_EQ(Utf8String(c.bytes).codePoints(), c.codePoints);
}

TEST(Utf8String, LastIndexOf)
{
    EXPECT_EQ(Utf8String("/x/y.z").lastIndexOf("/"), 2);
    EXPECT_EQ(Utf8String("C:\\x\\y.z").lastIndexOf("\\"), 4);
    EXPECT_EQ(Utf8String("axyxy").lastIndexOf("xy"), 3);
    EXPECT_EQ(Utf8String("axyxy").lastIndexOf("q"), -1);
    EXPECT_EQ(Utf8String("ab").lastIndexOf("abc"), -1);
    EXPECT_EQ(Utf8String("").lastIndexOf(""), -1);
    // An empty needle is found at the last code point, 2, not at the length 3; in an empty text it
    // is not found.
    EXPECT_EQ(Utf8String("abc").lastIndexOf(""), 2);
    // The second match starts at byte 3 but is code point 2.
    EXPECT_EQ(Utf8String("\xC3\xB1"
                         "a\xC3\xB1")
                  .lastIndexOf("\xC3\xB1"),
              2);
}

TEST(Utf8String, ElideMiddle)
{
    const Utf8String text("abcdefgh");
    // The argument is how many code points the text shrinks by, with the ellipsis counted in the
    // result: 8 - 2 = 6, here three in front, the ellipsis and two behind. Shrinking by 7 or more
    // leaves just the first character.
    EXPECT_EQ(text.elideMiddle(2), "abc\xE2\x80\xA6gh");
    EXPECT_EQ(text.elideMiddle(7), "a");
    EXPECT_EQ(text.elideMiddle(100), "a");
    EXPECT_EQ(Utf8String("").elideMiddle(2), "");
    EXPECT_EQ(Utf8String(text.elideMiddle(3)).length(), 5);
}

TEST(URL, FileNameOperations)
{
#if defined(_WIN32)
    EXPECT_EQ(URL::separator(), '\\');
#else
    EXPECT_EQ(URL::separator(), '/');
#endif
    // The paths are written with "|" for the platform's separator.
    struct Case
    {
        const char* path;
        const char* name;
        const char* stem;
    };
    // The stem ends at the last dot of the file name, not of the path: the dot in the folder "a.b"
    // is ignored, and "y.tar.gz" loses just ".gz".
    for (const auto& [path, name, stem] : {Case{"|a.b|c", "c", "c"}, Case{"|x|y.tar.gz", "y.tar.gz", "y.tar"},
                                           Case{"plain", "plain", "plain"},
                                           Case{"|x|\xC3\xB1.png", "\xC3\xB1.png", "\xC3\xB1"}})
    {
        std::string text(path);
        std::replace(text.begin(), text.end(), '|', URL::separator());
        EXPECT_EQ(URL(text).getFileName(), name) << text;
        EXPECT_EQ(URL(text).getFileNameWithoutExtension(), stem) << text;
    }
}

TEST(URL, SerializesItsPathUnderVersionOne)
{
    const bv::core::io::SerializationContext context;
    bv::core::io::SerializedNode node;
    URL("/presets/a.bvp").serialize(context, node);
    ASSERT_EQ(node.getEntries().size(), 2u);
    EXPECT_EQ(node.getEntries()[0].getName(), "000_version");
    EXPECT_EQ(node.getEntries()[1].getName(), "path");

    auto parsed = bv::core::io::SerializedNode::fromString(node.toString());
    URL readBack;
    readBack.deserialize(context, parsed);
    EXPECT_FALSE(parsed.hasError());
    EXPECT_EQ(readBack.getPath().text(), "/presets/a.bvp");

    bv::core::io::SerializedNode empty;
    // Starts with a value to show that a failed read replaces the path with an empty one instead
    // of keeping it.
    URL missing("kept");
    missing.deserialize(context, empty);
    EXPECT_TRUE(empty.hasError());
    EXPECT_EQ(missing.getPath().text(), "");
}

TEST(TextUtilities, Utf16RoundTripAndInvalidInput)
{
    using bv::core::io::utf8ToWide;
    using bv::core::io::wideToUtf8;
    const std::string text = "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x8E\xB5";
    // The last character lies beyond 16 bits and needs the surrogate pair D83C DFB5, so 10 bytes
    // become 5 units.
    const std::u16string wide = u"a\u00F1\u20AC\U0001F3B5";
    EXPECT_EQ(utf8ToWide(text), wide);
    EXPECT_EQ(wideToUtf8(wide), text);
    EXPECT_EQ(utf8ToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));

    // These are a cut-off sequence, an overlong NUL, an encoded surrogate and a bad byte after
    // good text. The whole result is empty, even for "ok". Empty input gives the same result, so
    // emptiness alone does not signal an error.
    for (const std::string invalid : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "ok\xFF"})
        EXPECT_TRUE(utf8ToWide(invalid).empty()) << invalid;
    EXPECT_TRUE(wideToUtf8(std::u16string(1, char16_t(0xD800))).empty());
    EXPECT_TRUE(wideToUtf8(std::u16string(1, char16_t(0xDC00))).empty());
    EXPECT_TRUE(utf8ToWide("").empty());
    EXPECT_TRUE(wideToUtf8(u"").empty());
}

TEST(TextUtilities, AsciiCaseMappingAndSearch)
{
    EXPECT_EQ(bv::core::io::toUpperCase("abc-Z\xC3\xB1"), "ABC-Z\xC3\xB1");
    EXPECT_EQ(bv::core::io::toLowerCase("ABC-z\xC3\x91"), "abc-z\xC3\x91");
    EXPECT_TRUE(bv::core::io::containsText("Velmora.settings", "a.s"));
    EXPECT_FALSE(bv::core::io::containsText("Velmora", "vel"));
    EXPECT_TRUE(bv::core::io::containsText("x", ""));
}

TEST(TextUtilities, CopyNameStaysInsideTheDestination)
{
    char destination[6];
    std::fill(std::begin(destination), std::end(destination), 'X');
    // The size counts the terminator: 4 leaves room for three letters and a NUL. The 'X' filling
    // reveals writes past it.
    bv::core::io::copyName(destination, "Velmora", 4);
    EXPECT_EQ(std::string(destination, 4), std::string("Vel\0", 4));
    EXPECT_EQ(destination[4], 'X');

    bv::core::io::copyName(destination, "ab", 6);
    // A shorter name is padded with zeros up to the given size.
    EXPECT_EQ(std::string(destination, 6), std::string("ab\0\0\0\0", 6));

    destination[0] = 'X';
    // With size 0 not even a terminator is written.
    bv::core::io::copyName(destination, "ab", 0);
    EXPECT_EQ(destination[0], 'X');
}

TEST(TextUtilities, Base64)
{
    using bv::core::io::base64Encode;
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("a"), "YQ==");
    EXPECT_EQ(base64Encode("ab"), "YWI=");
    EXPECT_EQ(base64Encode("abc"), "YWJj");
    // The bits regroup as 62, 63, 60 and 0, which covers both non-alphanumeric digits.
    EXPECT_EQ(base64Encode(std::string("\xFB\xFF\x00", 3)), "+/8A");
    // 100 bytes make 34 groups of three, the last one padded: 34 * 4 = 136, with no line breaks
    // added.
    EXPECT_EQ(base64Encode(std::string(100, 'x')).size(), 136u);
    EXPECT_EQ(base64Encode(std::string(100, 'x')).find('\n'), std::string::npos);
}
