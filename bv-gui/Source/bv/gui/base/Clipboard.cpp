#include "bv/gui/base/Clipboard.h"

#include "bv/core/io/TextUtilities.h"

#include <chrono>
#include <thread>

namespace bv::gui::base
{
namespace
{
// The text up to its first NUL when it is valid UTF-8 of fewer than 2^31 bytes, else the empty text.
std::string checkedText(std::string bytes)
{
    if (const auto nul = bytes.find('\0'); nul != std::string::npos)
        bytes.resize(nul);
    if (bytes.empty() || bv::core::io::utf8ToWide(bytes).empty())
        return {};
    return bytes;
}

ClipboardBackend& backendOf(ClipboardState& state)
{
    if (state.backend == nullptr)
        state.backend = ClipboardBackend::createSystemBackend();
    return *state.backend;
}

// Waits at least the given time. A sleep alone may end early: the MinGW runtime drops the part of a
// request below a whole millisecond (so a wait until "now + 1 ms", a few nanoseconds short of 1 ms
// by then, did not wait at all), and Windows' own sleep may end short of its tick.
void waitAtLeast(std::chrono::steady_clock::duration duration)
{
    const auto until = std::chrono::steady_clock::now() + duration;
    do
        std::this_thread::sleep_for(duration);
    while (std::chrono::steady_clock::now() < until);
}

// Another process may hold the clipboard for a moment: the first attempt and five retries, 1 ms apart.
bool openWithRetries(ClipboardBackend& backend, void* ownerWindow)
{
    for (int attempt = 1;; ++attempt)
    {
        if (backend.tryOpen(ownerWindow))
            return true;
        backend.close();
        if (attempt == Clipboard::openAttempts)
            return false;
        waitAtLeast(std::chrono::milliseconds(1));
    }
}
} // namespace

ClipboardState& Clipboard::instance()
{
    static ClipboardState state{nullptr, ClipboardBackend::createSystemBackend()};
    return state;
}

bool Clipboard::open(void* ownerWindow)
{
    return openWithRetries(backendOf(instance()), ownerWindow);
}

void Clipboard::close()
{
    backendOf(instance()).close();
}

bool Clipboard::empty()
{
    return backendOf(instance()).empty();
}

void Clipboard::writeText(const std::string& utf8)
{
    backendOf(instance()).writeText(checkedText(utf8));
}

std::optional<std::string> Clipboard::text(ClipboardState& state)
{
    auto& backend = backendOf(state);
    if (!openWithRetries(backend, state.ownerWindow))
        return std::nullopt;
    auto bytes = backend.readText();
    backend.close();
    if (!bytes.has_value())
        return std::nullopt;
    return checkedText(std::move(*bytes));
}

bool Clipboard::setText(ClipboardState& state, const std::string& utf8)
{
    auto& backend = backendOf(state);
    if (!openWithRetries(backend, state.ownerWindow))
        return false;
    if (!backend.empty())
    {
        backend.close();
        return false;
    }
    const bool written = backend.writeText(checkedText(utf8));
    backend.close();
    return written;
}

void Clipboard::setBackend(std::shared_ptr<ClipboardBackend> backend)
{
    instance().backend = backend != nullptr ? std::move(backend) : ClipboardBackend::createSystemBackend();
}
} // namespace bv::gui::base
