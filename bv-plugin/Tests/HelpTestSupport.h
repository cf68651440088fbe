#pragma once

// What the tests of the meters, the info bar and the help screen share: exact comparisons of frames
// and colours, and a fixture that records every browser opening instead of starting a browser.

#include "WidgetTestSupport.h"

#include "bv/core/system/Browser.h"
#include "bv/core/ui/Color.h"
#include "bv/core/ui/Rect2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bv::test
{
inline void expectRect(const bv::core::ui::Rect2D& actual, const bv::core::ui::Rect2D& expected,
                       const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-9) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-9) << what;
}

inline void expectColour(const bv::core::ui::Color& actual, const bv::core::ui::Color& expected,
                         const std::string& what)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-12) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-12) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-12) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-12) << what;
}

// Fresh managers, and every address handed to the browser lands in opened.
class BrowserRecordingTest : public WidgetManagersTest
{
protected:
    void SetUp() override
    {
        WidgetManagersTest::SetUp();
        bv::core::system::setBrowserLauncher(
            [this](const std::string& address)
            {
                opened.push_back(address);
                return true;
            });
    }
    void TearDown() override
    {
        bv::core::system::setBrowserLauncher({});
        WidgetManagersTest::TearDown();
    }

    std::vector<std::string> opened;
};
} // namespace bv::test
