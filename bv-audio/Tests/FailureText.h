#pragma once

#include <stdexcept>
#include <string>

namespace bv::audio::testing
{
// The text of the runtime error a call raises, or "no failure".
template <typename Call> std::string failureOf(Call&& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& failure)
    {
        return failure.what();
    }
    return "no failure";
}
} // namespace bv::audio::testing
