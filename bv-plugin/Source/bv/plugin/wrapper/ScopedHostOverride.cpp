/*
 * Holds the overridden host and architecture in two process-wide atomics, with -1 for no override.
 * The constructor saves the previous values and the destructor writes them back, so overrides must
 * end in the reverse order of their creation.
 */
#include "bv/plugin/wrapper/ScopedHostOverride.h"

#include <atomic>

namespace bv::plugin
{
namespace
{
constexpr int none = -1;
std::atomic<int> overriddenHost{none};
std::atomic<int> overriddenArchitecture{none};
} // namespace

// Without an architecture the current one is only read, so storing it back in the destructor
// changes nothing.
ScopedHostOverride::ScopedHostOverride(Host host, std::optional<Architecture> architecture)
    : previousHost(overriddenHost.exchange(static_cast<int>(host))),
      previousArchitecture(architecture ? overriddenArchitecture.exchange(static_cast<int>(*architecture))
                                        : overriddenArchitecture.load())
{
}

ScopedHostOverride::~ScopedHostOverride()
{
    overriddenHost.store(previousHost);
    overriddenArchitecture.store(previousArchitecture);
}

std::optional<Host> ScopedHostOverride::currentHost()
{
    const int value = overriddenHost.load();
    return value == none ? std::nullopt : std::optional<Host>(static_cast<Host>(value));
}

std::optional<Architecture> ScopedHostOverride::currentArchitecture()
{
    const int value = overriddenArchitecture.load();
    return value == none ? std::nullopt : std::optional<Architecture>(static_cast<Architecture>(value));
}
} // namespace bv::plugin
