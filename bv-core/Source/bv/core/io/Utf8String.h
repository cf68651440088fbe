#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bv::core::io
{
// UTF-8 text indexed by code point: text fields, labels and elision count in code points, never in
// bytes. The text is split once on every change.
//
// Malformed input is split too, never read past its end: a byte that does not start a complete
// sequence of the length its lead bits announce is a code point of its own.
class Utf8String
{
public:
    Utf8String() = default;
    explicit Utf8String(std::string text);

    void assign(std::string text);

    std::int64_t length() const { return static_cast<std::int64_t>(codePointList.size()); }
    bool isEmpty() const { return codePointList.empty(); }
    // The bytes of code point i; empty when i lies outside the text.
    std::string at(std::int64_t index) const;
    const std::string& text() const { return bytes; }
    const std::vector<std::string>& codePoints() const { return codePointList; }
    // The byte offset of each code point in text().
    const std::vector<std::int64_t>& byteOffsets() const { return offsets; }

    // count code points from start; -1 means to the end, below 1 (otherwise) gives the empty text.
    // Positions past the end are skipped; a negative start gives the empty text.
    std::string substring(std::int64_t start, std::int64_t count = -1) const;
    // The greatest code-point index at which the needle occurs whole; -1 when there is none. An
    // empty needle gives the index of the last code point.
    std::int64_t lastIndexOf(std::string_view needle) const;
    // The text made k code points shorter by one ellipsis (U+2026) in its middle; a text left with
    // at most one code point is its first code point alone.
    std::string elideMiddle(std::int64_t k) const;

    bool operator==(const Utf8String& other) const { return bytes == other.bytes; }
    bool operator!=(const Utf8String& other) const { return bytes != other.bytes; }

private:
    void split();

    std::vector<std::string> codePointList;
    std::vector<std::int64_t> offsets;
    std::string bytes;
};
} // namespace bv::core::io
