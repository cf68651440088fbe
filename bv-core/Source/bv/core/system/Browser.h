#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace bv::core::system
{
// Starts the browser on an address; true when the launcher started.
using BrowserLauncher = std::function<bool(const std::string& address)>;

// A well-formed absolute http or https address: the scheme, "://", a non-empty host, and nothing
// but the characters an address may hold (no spaces, no control or non-ASCII bytes, none of
// ' $ ( ) ; which a real address carries percent-escaped; "%" only as the start of an escape of two
// hexadecimal digits).
bool isWebAddress(std::string_view text);

// Opens a web address in the user's browser. The text may come from outside (the update check's
// download address), so it never meets a shell: anything but a web address is refused (false), and
// the address reaches the launcher as it stands. Nothing waits for the browser.
bool openUrlInBrowser(std::string_view text);

// The default launcher: on Linux xdg-open started directly, the address as its one argument
// (launchWithXdgOpen); on Windows the shell's default verb on the address.
bool launchWithSystemBrowser(const std::string& address);
#ifndef _WIN32
bool launchWithXdgOpen(const std::string& address);
#endif

// Replaces the launcher (tests run without a browser); an empty function restores the default.
// Message thread, like openUrlInBrowser.
void setBrowserLauncher(BrowserLauncher launcher);
} // namespace bv::core::system
