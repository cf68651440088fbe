/*
 * Checks that throwUnreachable does not return but throws a std::runtime_error whose text joins
 * the file, the line and the message in a fixed format.
 */
#include "bv/core/Unreachable.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Unreachable, ThrowsRuntimeErrorWithFileLineAndMessage)
{
    try
    {
        bv::core::throwUnreachable("missing ChannelLayout enum case", "/src/ChannelLayout.cpp", 330);
        FAIL() << "throwUnreachable returned";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Unreachable code violation(/src/ChannelLayout.cpp@330): missing ChannelLayout enum case");
    }
}
