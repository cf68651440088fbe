#pragma once

#include "bv/plugin/wrapper/Architecture.h"
#include "bv/plugin/wrapper/Host.h"

#include <optional>

namespace bv::plugin
{
// Makes detectHost (and, when given, detectArchitecture) answer a chosen host and format while it
// lives, so that tests and tools can build processors "as" Pro Tools under AAX, Ableton Live, Adobe
// Audition... without that host. Overrides nest: one without a format keeps the format of the one
// around it, and the previous values return when an override ends.
//
// Threads: create and destroy on the thread that builds the processors (the message thread), in
// nested order; the detect functions may read the current value from any thread.
class ScopedHostOverride
{
public:
    explicit ScopedHostOverride(Host host, std::optional<Architecture> architecture = std::nullopt);
    ~ScopedHostOverride();

    ScopedHostOverride(const ScopedHostOverride&) = delete;
    ScopedHostOverride& operator=(const ScopedHostOverride&) = delete;

    static std::optional<Host> currentHost();
    static std::optional<Architecture> currentArchitecture();

private:
    int previousHost;
    int previousArchitecture;
};
} // namespace bv::plugin
