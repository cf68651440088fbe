#include "bv/gui/base/ClipboardBackend.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bv::gui::base
{
namespace
{
// The framework's clipboard has no open, close or empty of its own: it owns the X11 selection and
// hands its text over on request. It can be used when there is a display and the caller is the
// message thread (the framework's display connection belongs to that thread).
class SystemClipboardBackend final : public ClipboardBackend
{
public:
    bool tryOpen(void*) override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
            return false;
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    void close() override {}

    bool empty() override
    {
        juce::SystemClipboard::copyTextToClipboard({});
        return true;
    }

    std::optional<std::string> readText() override
    {
        const auto text = juce::SystemClipboard::getTextFromClipboard();
        if (text.isEmpty())
            return std::nullopt;
        return text.toStdString();
    }

    bool writeText(const std::string& utf8) override
    {
        juce::SystemClipboard::copyTextToClipboard(juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size())));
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
