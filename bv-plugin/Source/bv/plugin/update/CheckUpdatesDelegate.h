#pragma once

#include <optional>
#include <string>

namespace bv::plugin
{
// Receives the result of one update check. Called once per check, on the update-check thread.
//
// status: 0 up to date, 1 a newer version exists (the download address comes with it), 2 the check
// failed (no address). The address, when present, has been checked to be an https address on the
// host the version file came from.
class CheckUpdatesDelegate
{
public:
    virtual void updateCheckFinished(int status, const std::optional<std::string>& downloadAddress) = 0;
    virtual ~CheckUpdatesDelegate() = default;
};
} // namespace bv::plugin
