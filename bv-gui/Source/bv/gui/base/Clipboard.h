#pragma once

#include "bv/gui/base/ClipboardBackend.h"
#include "bv/gui/base/ClipboardState.h"

#include <memory>
#include <optional>
#include <string>

namespace bv::gui::base
{
// Plain-text access to the system clipboard. Text crosses the boundary as UTF-8 and is checked there:
// what the platform hands over malformed reads as the empty text, and malformed text is never handed
// to the platform. A clipboard that another process holds is retried for about 5 ms, then the
// operation gives up silently. Every failure leaves the clipboard closed.
//
// Threads: the creation of the instance is safe from any thread; every operation belongs to the
// message thread.
class Clipboard
{
public:
    // The process-wide state, created on first use with the system backend.
    static ClipboardState& instance();

    // Up to six attempts, 1 ms apart; true when the clipboard is open (the caller must close it).
    static bool open(void* ownerWindow);
    static void close();
    static bool empty();
    // Puts the text on the already open and emptied clipboard; malformed UTF-8 is written as the empty
    // text.
    static void writeText(const std::string& utf8);

    // Absent when the clipboard cannot be opened or holds no text; the empty text when the text the
    // platform holds is malformed or too long (2^31 units or more).
    static std::optional<std::string> text(ClipboardState& state);
    // Whether the text was put on the clipboard.
    static bool setText(ClipboardState& state, const std::string& utf8);

    // Puts another backend in place of the platform's (tests); null brings the system backend back.
    static void setBackend(std::shared_ptr<ClipboardBackend> backend);

    static constexpr int openAttempts = 6;
};
} // namespace bv::gui::base
