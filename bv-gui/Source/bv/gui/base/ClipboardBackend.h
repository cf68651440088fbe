#pragma once

#include <memory>
#include <optional>
#include <string>

namespace bv::gui::base
{
// The platform's clipboard, one primitive per operation, under the rules that Clipboard keeps (the
// retries of a busy clipboard, the check of the text at the boundary). The system backend sits on the
// framework's clipboard; tests put a fake in its place.
//
// Threads: called on the message thread only, between Clipboard's open and close.
class ClipboardBackend
{
public:
    virtual ~ClipboardBackend();

    // One attempt to open the clipboard for the owner window (null: for the calling task).
    virtual bool tryOpen(void* ownerWindow) = 0;
    // Harmless when the clipboard is not open.
    virtual void close() = 0;
    virtual bool empty() = 0;
    // The clipboard's text as the platform hands it over (UTF-8, possibly malformed); absent when it
    // holds no text.
    virtual std::optional<std::string> readText() = 0;
    // Puts valid UTF-8 text on the open, emptied clipboard; false when the platform refused it.
    virtual bool writeText(const std::string& utf8) = 0;

    // The framework's system clipboard (the X11 CLIPBOARD selection on Linux).
    static std::shared_ptr<ClipboardBackend> createSystemBackend();
};
} // namespace bv::gui::base
