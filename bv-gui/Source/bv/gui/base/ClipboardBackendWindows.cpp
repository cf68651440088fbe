#include "bv/gui/base/ClipboardBackend.h"

#include "bv/core/io/TextUtilities.h"

#include <windows.h>

#include <cstring>

namespace bv::gui::base
{
namespace
{
// The Windows clipboard in its Unicode text format (CF_UNICODETEXT: UTF-16 ending in a zero unit).
class SystemClipboardBackend final : public ClipboardBackend
{
public:
    bool tryOpen(void* ownerWindow) override { return OpenClipboard(static_cast<HWND>(ownerWindow)) != 0; }

    void close() override { CloseClipboard(); }

    bool empty() override { return EmptyClipboard() != 0; }

    std::optional<std::string> readText() override
    {
        const HANDLE data = GetClipboardData(CF_UNICODETEXT);
        if (data == nullptr)
            return std::nullopt;
        const auto* units = static_cast<const wchar_t*>(GlobalLock(data));
        if (units == nullptr)
            return std::nullopt;
        // At most what the block holds, up to the first zero unit.
        const std::size_t size = GlobalSize(data);
        const std::size_t limit = size > 0 ? (size - 1) / 2 : 0;
        std::size_t length = 0;
        while (length < limit && units[length] != L'\0')
            ++length;
        const std::u16string text(units, units + length);
        GlobalUnlock(data);
        // Unpaired surrogates or a text of 2^31 units or more read as the empty text.
        return core::io::wideToUtf8(text);
    }

    bool writeText(const std::string& utf8) override
    {
        const auto text = core::io::utf8ToWide(utf8);
        const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (text.size() + 1) * 2);
        if (memory == nullptr)
            return false;
        auto* units = static_cast<char16_t*>(GlobalLock(memory));
        if (units == nullptr)
        {
            GlobalFree(memory);
            return false;
        }
        if (!text.empty())
            std::memcpy(units, text.data(), text.size() * 2);
        units[text.size()] = u'\0';
        GlobalUnlock(memory);
        // The clipboard owns the memory once it has taken it.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr)
        {
            GlobalFree(memory);
            return false;
        }
        return true;
    }
};
} // namespace

ClipboardBackend::~ClipboardBackend() = default;

std::shared_ptr<ClipboardBackend> ClipboardBackend::createSystemBackend()
{
    return std::make_shared<SystemClipboardBackend>();
}
} // namespace bv::gui::base
