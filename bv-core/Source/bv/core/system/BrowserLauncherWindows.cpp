#include "bv/core/system/Browser.h"

#include "bv/core/io/TextUtilities.h"

#include <windows.h>

#include <shellapi.h>

namespace bv::core::system
{
// The shell's default verb on the address, with an empty parameter text and the default show
// command. The shell reports its failures in a dialog of its own; what it returns is not examined.
bool launchWithSystemBrowser(const std::string& address)
{
    const auto wide = io::utf8ToWide(address);
    if (wide.empty())
        return false;
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(wide.c_str()), L"", nullptr, SW_SHOWDEFAULT);
    return true;
}
} // namespace bv::core::system
