/*
 * Checks a button that holds an on/off state: a click flips it, and the picture follows the state
 * together with hovering, pressing and being enabled. The tests drive the mouse handlers and
 * setState directly, then compare the shown picture, the state and what the delegate was told. On
 * uses the "down" pictures and off the "up" pictures. Clicks reach the delegate, while changes
 * made through setState do not.
 */
#include "WidgetTestSupport.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/plugin/gui/ImageButtonDelegate.h"
#include "bv/plugin/gui/ImageToggle.h"

#include <gtest/gtest.h>

#include <vector>

namespace image_toggle_tests
{

namespace
{
namespace pictures = bv::gui::base::pictures;
using bv::gui::base::EmbeddedImage;
using bv::plugin::gui::ImageButton;
using bv::plugin::gui::ImageButtonDelegate;
using bv::plugin::gui::ImageButtonImages;
using bv::plugin::gui::ImageToggle;
using bv::plugin::gui::ModifierKeys;
using bv::test::mouseAt;

// Notes the toggle's state when each click is reported.
struct StateRecorder : ImageButtonDelegate
{
    // The cast is unchecked, so this delegate may be set on an ImageToggle but not on a plain
    // ImageButton. Reading the state inside the callback is what shows whether the flip came
    // before the report.
    void imageButtonClicked(ImageButton& button, const ModifierKeys&) override
    {
        statesSeen.push_back(static_cast<ImageToggle&>(button).state());
    }
    void imageButtonEntered(ImageButton&) override { ++entered; }
    void imageButtonExited(ImageButton&) override { ++exited; }

    // One entry per click, so an empty list means that no click was reported.
    std::vector<bool> statesSeen;
    int entered = 0;
    int exited = 0;
};

// By position: on, off, on hovered, on pressed, off hovered, off pressed.
const ImageButtonImages bypassImages{pictures::bypassToggleDown,      pictures::bypassToggleUp,
                                     pictures::bypassToggleDownHover, pictures::bypassToggleDownPressed,
                                     pictures::bypassToggleUpHover,   pictures::bypassToggleUpPressed};
// Has no hover pictures and no disabled picture, which the test of the faded look relies on.
const ImageButtonImages addBassImages{
    pictures::addBassToggleDown,     pictures::addBassToggleUp, {}, pictures::addBassToggleDownPressed, {},
    pictures::addBassToggleUpPressed};

// Compares the toggle's record of its picture, not the pixels drawn.
bool shows(const ImageToggle& toggle, const EmbeddedImage& picture)
{
    return toggle.shownImage().data == picture.data;
}

TEST(ImageToggleTests, AClickFlipsTheStateBeforeTheDelegateHearsOfIt)
{
    ImageToggle toggle(bypassImages);
    StateRecorder delegate;
    toggle.setDelegate(&delegate);
    EXPECT_TRUE(shows(toggle, pictures::bypassToggleUp));

    toggle.mouseDown(mouseAt(5, 5));
    EXPECT_TRUE(shows(toggle, pictures::bypassToggleUpPressed));
    toggle.mouseUp(mouseAt(5, 5));
    EXPECT_TRUE(toggle.state());
    // The flip moves from the "up" to the "down" pictures, and the release inside gives the
    // hovered one even though no mouseEntered was sent.
    EXPECT_TRUE(shows(toggle, pictures::bypassToggleDownHover));

    toggle.mouseDown(mouseAt(5, 5));
    EXPECT_TRUE(shows(toggle, pictures::bypassToggleDownPressed));
    toggle.mouseUp(mouseAt(5, 5));
    EXPECT_FALSE(toggle.state());
    EXPECT_TRUE(shows(toggle, pictures::bypassToggleUpHover));
    // The new states, not the old ones: the first click turned the toggle on and the second off.
    EXPECT_EQ(delegate.statesSeen, (std::vector<bool>{true, false}));
}

// Run from both states, since a stray flip must be caught in either direction. The resting picture
// returns, without hover.
TEST(ImageToggleTests, ReleasingOutsideSendsNothingAndKeepsTheState)
{
    for (const bool on : {false, true})
    {
        ImageToggle toggle(bypassImages);
        StateRecorder delegate;
        toggle.setDelegate(&delegate);
        toggle.setState(on);
        toggle.mouseDown(mouseAt(5, 5));
        toggle.mouseUp(mouseAt(80, 5, false));
        EXPECT_EQ(toggle.state(), on);
        EXPECT_TRUE(shows(toggle, on ? pictures::bypassToggleDown : pictures::bypassToggleUp));
        EXPECT_TRUE(delegate.statesSeen.empty());
    }
}

TEST(ImageToggleTests, ADisabledOnToggleWithoutDisabledPictureShowsTheOffPictureFaded)
{
    ImageToggle toggle(addBassImages);
    // Has to come before disabling, because a disabled toggle ignores setState.
    toggle.setState(true);
    toggle.setEnabled(false);
    EXPECT_TRUE(toggle.state());
    // The off picture stands in for the look alone; the state stays on, and the on picture comes
    // back with enabling.
    EXPECT_TRUE(shows(toggle, pictures::addBassToggleUp));
    EXPECT_NEAR(toggle.imageOpacity(), 0.3, 1.0 / 255);

    toggle.setEnabled(true);
    EXPECT_TRUE(shows(toggle, pictures::addBassToggleDown));
    EXPECT_EQ(toggle.imageOpacity(), 1.0);
}

TEST(ImageToggleTests, ADisabledToggleKeepsItsStateAndIgnoresTheMouse)
{
    ImageToggle toggle(bypassImages);
    StateRecorder delegate;
    toggle.setDelegate(&delegate);
    toggle.setEnabled(false);
    // Ignored while disabled, so the state stays off.
    toggle.setState(true);
    EXPECT_FALSE(toggle.state());
    toggle.mouseEntered(mouseAt(5, 5));
    toggle.mouseDown(mouseAt(5, 5));
    toggle.mouseUp(mouseAt(5, 5));
    toggle.mouseExited(mouseAt(80, 5, false));
    EXPECT_FALSE(toggle.state());
    EXPECT_TRUE(delegate.statesSeen.empty());
    // Both counters only grow from 0, so a sum of 0 means that neither callback came.
    EXPECT_EQ(delegate.entered + delegate.exited, 0);
}

TEST(ImageToggleTests, SetStateShowsTheStateWithoutTellingTheDelegate)
{
    ImageToggle toggle(bypassImages);
    StateRecorder delegate;
    toggle.setDelegate(&delegate);
    toggle.setState(true);
    EXPECT_TRUE(shows(toggle, pictures::bypassToggleDown));
    toggle.setState(false);
    EXPECT_TRUE(shows(toggle, pictures::bypassToggleUp));
    EXPECT_TRUE(delegate.statesSeen.empty());
}

// Goes through hovering twice while the toggle is on, first unpressed and then with the button
// held.
TEST(ImageToggleTests, HoveringShowsTheHoverPictureOfTheStateUnlessPressed)
{
    ImageToggle toggle(bypassImages);
    StateRecorder delegate;
    toggle.setDelegate(&delegate);
    toggle.setState(true);
    toggle.mouseEntered(mouseAt(5, 5));
    EXPECT_TRUE(shows(toggle, pictures::bypassToggleDownHover));
    toggle.mouseExited(mouseAt(80, 5, false));
    EXPECT_TRUE(shows(toggle, pictures::bypassToggleDown));

    toggle.mouseEntered(mouseAt(5, 5));
    toggle.mouseDown(mouseAt(5, 5));
    toggle.mouseExited(mouseAt(80, 5, false));
    // Leaving with the button held keeps the pressed picture, yet the exit is still reported,
    // hence two exits below.
    EXPECT_TRUE(shows(toggle, pictures::bypassToggleDownPressed));
    EXPECT_EQ(delegate.entered, 2);
    EXPECT_EQ(delegate.exited, 2);
}
} // namespace
} // namespace image_toggle_tests
