#pragma once

// UTF-8 paths as the Windows file API takes them (wide characters), for the Windows files of the
// core. Empty for text that is not valid UTF-8.

#include "bv/core/io/TextUtilities.h"

#include <string>
#include <string_view>

namespace bv::core::files::windows
{
inline std::wstring widePath(std::string_view utf8)
{
    const auto text = io::utf8ToWide(utf8);
    return std::wstring(text.begin(), text.end());
}

inline std::string utf8Path(std::wstring_view wide)
{
    return io::wideToUtf8(std::u16string(wide.begin(), wide.end()));
}
} // namespace bv::core::files::windows
