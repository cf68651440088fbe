/*
 * Feeds mouse and key events to buttons and checks what comes out: the state, the notifications,
 * the picture layer that shows and the drawn pixels. ClickRecorder turns the delegate's calls into
 * an ordered log, while appearance listeners count updates. Tests of keys, focus, modal views and
 * drawing are built on bv::test::ManagersTest, whose keyboard and mouse managers they share. A
 * press has to come before its release, since the outcome of a release depends on the state the
 * press left, and a click made by a key arrives only while the message loop runs.
 */
#include "GuiSnapshot.h"
#include "TestPictures.h"
#include "ViewTestSupport.h"

#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/KeyCodes.h"
#include "bv/gui/base/ThemePalette.h"
#include "bv/gui/controls/Button.h"
#include "bv/gui/controls/ButtonDelegate.h"
#include "bv/gui/controls/ToggleButton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using bv::gui::base::ViewKeyEvent;
using bv::gui::base::ViewMouseEvent;
using bv::gui::controls::Button;
using bv::gui::controls::ButtonImageKind;
using bv::gui::controls::ButtonState;
using bv::gui::controls::ToggleButton;

// Keeps the notifications in the order they arrive. Tests compare the whole log, so an extra,
// missing or reordered call fails just as a wrong one does.
class ClickRecorder : public bv::gui::controls::ButtonDelegate
{
public:
    void buttonClicked(Button*) override { log.push_back("click"); }
    void buttonAltClicked(Button*) override { log.push_back("alt click"); }
    void buttonMouseEntered(Button*) override { log.push_back("entered"); }
    void buttonMouseExited(Button*) override { log.push_back("exited"); }
    std::vector<std::string> log;
};

// Builds an event in the button's own coordinates for calling its mouse methods directly. The
// screen position is not set, so events sent through the mouse manager have to be built
// separately.
ViewMouseEvent at(double x, double y, bool alt = false)
{
    ViewMouseEvent event;
    event.x = x;
    event.y = y;
    event.alt = alt;
    event.clickCount = 1;
    return event;
}

// Steps of the state machine test, each mapped to one mouse call on a 40 x 20 button. The release
// variants differ only in position or in the alt key, which is what decides between click, alt
// click and nothing.
enum class Gesture
{
    press,
    releaseInside,
    releaseOnCorner,
    releaseOutside,
    altReleaseInside
};

// One row of the table, filled by position, so the order of the fields matters.
struct MachineCase
{
    const char* name;
    bool toggles;
    bool enabled;
    std::vector<Gesture> gestures;
    // The state after each gesture.
    std::vector<ButtonState> states;
    // The complete log expected after the last gesture; empty means that the delegate must not
    // have been called at all.
    std::vector<std::string> clicks;
};

TEST(Button, PressAndReleaseMoveThroughTheStatesAndClickOnlyInside)
{
    using S = ButtonState;
    using G = Gesture;
    // A toggling button passes through different pressed states depending on where it started:
    // from Normal a click goes by PressedWhileOff to On, and from On by PressedWhileOn back to
    // Normal. That memory is what lets a release outside restore the earlier state without a
    // click.
    const std::vector<MachineCase> cases{
        {"push: press and release inside",
         false,
         true,
         {G::press, G::releaseInside},
         {S::Pressed, S::Normal},
         {"click"}},
        {"push: the right and bottom edge count as inside",
         false,
         true,
         {G::press, G::releaseOnCorner},
         {S::Pressed, S::Normal},
         {"click"}},
        {"push: release outside", false, true, {G::press, G::releaseOutside}, {S::Pressed, S::Normal}, {}},
        {"toggle: off, on and off again",
         true,
         true,
         {G::press, G::releaseInside, G::press, G::releaseInside},
         {S::PressedWhileOff, S::On, S::PressedWhileOn, S::Normal},
         {"click", "click"}},
        {"toggle: pressed while off, released outside, stays off",
         true,
         true,
         {G::press, G::releaseOutside},
         {S::PressedWhileOff, S::Normal},
         {}},
        {"toggle: pressed while on, released outside, stays on",
         true,
         true,
         {G::press, G::releaseInside, G::press, G::releaseOutside},
         {S::PressedWhileOff, S::On, S::PressedWhileOn, S::On},
         {"click"}},
        {"disabled: nothing happens", false, false, {G::press, G::releaseInside}, {S::Normal, S::Normal}, {}},
        {"alt-click without alt-click enabled is a click",
         false,
         true,
         {G::press, G::altReleaseInside},
         {S::Pressed, S::Normal},
         {"click"}},
    };
    for (const auto& machine : cases)
    {
        SCOPED_TRACE(machine.name);
        // Each case gets a new button and recorder, so no state or log entry reaches the next row.
        Button button;
        ClickRecorder recorder;
        button.setDelegate(&recorder);
        button.setFrame({0.0, 0.0, 40.0, 20.0});
        if (machine.toggles)
            button.setToggles();
        button.setEnabled(machine.enabled);
        for (std::size_t i = 0; i < machine.gestures.size(); ++i)
        {
            switch (machine.gestures[i])
            {
            case G::press:
                button.mouseDown(at(5, 5));
                break;
            case G::releaseInside:
                button.mouseUp(at(5, 5));
                break;
            case G::releaseOnCorner:
                // The point equals the button's width and height. A test that left out the far
                // edges would call this outside, but here it has to click.
                button.mouseUp(at(40, 20));
                break;
            case G::releaseOutside:
                // Half a unit past the right edge is already outside.
                button.mouseUp(at(40.5, 5));
                break;
            case G::altReleaseInside:
                button.mouseUp(at(5, 5, true));
                break;
            }
            EXPECT_EQ(button.state(), machine.states[i]) << "after gesture " << i;
        }
        // Each case ends with a release, so nothing may still be held, whether or not it clicked.
        EXPECT_FALSE(button.isPressed());
        EXPECT_EQ(recorder.log, machine.clicks);
    }
}

TEST(Button, ClickCallbackAltClickClickOnPressAndNoClickOnRelease)
{
    Button button;
    ClickRecorder recorder;
    button.setDelegate(&recorder);
    button.setFrame({0.0, 0.0, 40.0, 20.0});

    button.setAltClickEnabled(true);
    button.mouseDown(at(5, 5));
    // Alt is set on the release alone, so it is the release that chooses the kind of click.
    button.mouseUp(at(5, 5, true));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"alt click"}));

    int callbacks = 0;
    button.setClickCallback([&] { ++callbacks; });
    button.mouseDown(at(5, 5));
    button.mouseUp(at(5, 5, true));
    EXPECT_EQ(callbacks, 1) << "the callback replaces every delegate notification";
    // An empty callback hands the notifications back to the delegate, which the rest of the test
    // depends on.
    button.setClickCallback({});

    // The log still holds the earlier alt click, and the comparisons below look at all of it.
    recorder.log.clear();
    button.setClicksOnPress(true);
    button.setNoClickOnRelease(true);
    button.mouseDown(at(5, 5));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"click"}));
    // The click has already been sent by the press. The release must add none, yet it still has to
    // bring the state back to Normal.
    button.mouseUp(at(5, 5));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"click"}));
    EXPECT_EQ(button.state(), ButtonState::Normal);
}

TEST(Button, SetStateIsIgnoredWhileHeldUnlessItClicksOnPress)
{
    Button button;
    int updates = 0;
    button.addAppearanceListener([&] { ++updates; });
    button.setToggles();
    button.mouseDown(at(0, 0));
    // Taken after the press, because setting up and pressing may have caused updates of their own;
    // only changes from here on are of interest.
    const int held = updates;
    button.setState(ButtonState::On);
    EXPECT_EQ(button.state(), ButtonState::PressedWhileOff);
    EXPECT_EQ(updates, held);

    // With clicks on press the action may set the state while the mouse is still down, so the same
    // call now goes through and causes exactly one update.
    button.setClicksOnPress(true);
    button.setState(ButtonState::On);
    EXPECT_EQ(button.state(), ButtonState::On);
    EXPECT_EQ(updates, held + 1);
    button.mouseUp(at(0, 0));

    ToggleButton toggle;
    int toggleUpdates = 0;
    toggle.addAppearanceListener([&] { ++toggleUpdates; });
    toggle.setOn(true);
    toggle.setOn(true);
    EXPECT_EQ(toggleUpdates, 1) << "setting an equal state updates nothing";
    EXPECT_TRUE(toggle.isOn());
    toggle.setOn(false);
    EXPECT_EQ(toggle.state(), ButtonState::Normal);
}

// Adds nothing to its base; it gives these tests a suite name of their own along with the base's
// keyboard and mouse managers.
class KeyTest : public bv::test::ManagersTest
{
};

TEST_F(KeyTest, ReturnAndSpacePressAtOnceAndReleaseWithAClick)
{
    for (const auto key : {bv::gui::base::keyCodeReturn, bv::gui::base::keyCodeSpace})
    {
        Button button;
        ClickRecorder recorder;
        button.setDelegate(&recorder);
        button.setFrame({0.0, 0.0, 40.0, 20.0});
        // The key goes down but no release event is sent: the button itself ends the press later,
        // with the click, through the message loop. Until then it shows as Pressed and the log is
        // empty.
        EXPECT_TRUE(button.keyDown({key, 0, false, false, false, false}));
        EXPECT_EQ(button.state(), ButtonState::Pressed);
        EXPECT_TRUE(recorder.log.empty());
        // Read after keyDown() has returned, so the measured time is never longer than the real
        // delay and the 90 ms bound is a strict one.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !recorder.log.empty(); }));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
        EXPECT_EQ(recorder.log, (std::vector<std::string>{"click"}));
        EXPECT_EQ(button.state(), ButtonState::Normal);
    }

    Button disabled;
    ClickRecorder recorder;
    disabled.setDelegate(&recorder);
    disabled.setEnabled(false);
    // A disabled button still reports the key as handled, though it does nothing with it.
    EXPECT_TRUE(disabled.keyDown({bv::gui::base::keyCodeReturn, 0, false, false, false, false}));
    // Waits longer than the 90 ms lower bound checked above, to give a delayed click the chance to
    // show up.
    bv::test::runMessageLoop(std::chrono::milliseconds(150));
    EXPECT_EQ(disabled.state(), ButtonState::Normal);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_FALSE(disabled.canBecomeKeyView());

    // Returning false tells the caller that the key was not used.
    EXPECT_FALSE(disabled.keyDown({'A', 'a', false, false, false, false}));
}

TEST_F(KeyTest, TabAndShiftTabMoveTheFocusAlongTheKeyViews)
{
    bv::gui::base::View window;
    Button first, second;
    window.addSubview(&first);
    window.addSubview(&second);
    // The two buttons form a closed loop, so Tab on the second one leads back to the first.
    first.setNextKeyView(&second);
    second.setNextKeyView(&first);
    keyboard->makeFirstResponder(&first, false);
    EXPECT_TRUE(first.isFocused());

    EXPECT_TRUE(first.keyDown({bv::gui::base::keyCodeTab, 0, false, false, false, false}));
    EXPECT_EQ(keyboard->firstResponder(), &second);
    EXPECT_FALSE(first.isFocused());
    EXPECT_TRUE(second.keyDown({bv::gui::base::keyCodeTab, 0, true, false, false, false}));
    EXPECT_EQ(keyboard->firstResponder(), &first);

    // The first button gives up the focus even though its neighbour refuses it, which leaves no
    // first responder at all.
    second.setEnabled(false);
    first.keyDown({bv::gui::base::keyCodeTab, 0, false, false, false, false});
    EXPECT_EQ(keyboard->firstResponder(), nullptr) << "a disabled button takes no key focus";
}

// A button outside a modal view gets neither press nor click; one inside it still clicks.
TEST_F(KeyTest, APressRefusedByTheModalViewNeverClicksOnRelease)
{
    // The window sits at the origin, so screen and window positions agree. The outside button
    // covers x 10 to 50 and y 10 to 30. The inside one is placed relative to the dialog at (100,
    // 100), so it covers x 110 to 150 and y 110 to 130.
    bv::gui::base::View window, dialog;
    Button outside, inside;
    ClickRecorder outsideClicks, insideClicks;
    outside.setDelegate(&outsideClicks);
    inside.setDelegate(&insideClicks);
    window.setFrame({0.0, 0.0, 200.0, 200.0});
    window.addSubview(&outside);
    window.addSubview(&dialog);
    dialog.addSubview(&inside);
    outside.setFrame({10.0, 10.0, 40.0, 20.0});
    dialog.setFrame({100.0, 100.0, 80.0, 80.0});
    inside.setFrame({10.0, 10.0, 40.0, 20.0});
    mouse->addWindow(&window);
    mouse->focusChanged(window.pimpl());
    mouse->setModalView(&dialog);

    // Goes through the mouse manager instead of calling a button, since the manager is what finds
    // the view under the pointer and applies the modal view.
    const auto press = [this](double x, double y)
    {
        ViewMouseEvent event;
        event.screenX = x;
        event.screenY = y;
        event.clickCount = 1;
        mouse->handleMouseDown(event);
        mouse->handleMouseUp(event);
    };
    press(20.0, 20.0);
    // Hovering is looked at again after the release; that is all the button outside hears.
    EXPECT_EQ(outsideClicks.log, (std::vector<std::string>{"entered"}));
    EXPECT_EQ(outside.state(), ButtonState::Normal);
    press(120.0, 120.0);
    // The click comes first because hovering is worked out only after the release. The same step
    // tells the outside button that the pointer has left it.
    EXPECT_EQ(insideClicks.log, (std::vector<std::string>{"click", "entered"}));
    EXPECT_EQ(outsideClicks.log, (std::vector<std::string>{"entered", "exited"}));
}

// A 40 x 20 picture drawn at scale 0.5 in a 50 x 30 button.
class ImageTest : public ::testing::Test
{
protected:
    // The button is given its size before its picture, and tests start with only the Normal
    // picture set.
    void SetUp() override
    {
        button.setFrame({0.0, 0.0, 50.0, 30.0});
        button.setImage(normal, ButtonImageKind::Normal);
    }

    // Which of normal, on, hover and disabled are showing, as four letters or dashes.
    std::string shown() const
    {
        std::string letters;
        letters += button.normalImageLayer().isHidden() ? '-' : 'n';
        letters += button.onImageLayer().isHidden() ? '-' : 'o';
        letters += button.hoverImageLayer().isHidden() ? '-' : 'h';
        letters += button.disabledImageLayer().isHidden() ? '-' : 'd';
        return letters;
    }

    const bv::gui::base::EmbeddedImage& normal = bv::test::solidPicture(40, 20, juce::Colours::red);
    const bv::gui::base::EmbeddedImage& other = bv::test::solidPicture(40, 20, juce::Colours::blue);
    Button button;
};

TEST_F(ImageTest, TheNormalPictureIsCentredOnWholeUnitsAndDropsHalfAUnitWhilePressed)
{
    // At scale 0.5 the picture takes up 20 x 10 units, so the margins are (50 - 20) / 2 = 15 and
    // (30 - 10) / 2 = 10.
    EXPECT_EQ(button.normalImageLayer().position, (bv::core::ui::Point2D{15.0, 10.0}));
    EXPECT_EQ(button.normalImageLayer().opacity, 1.0);
    button.mouseDown(at(1, 1));
    EXPECT_EQ(button.normalImageLayer().position, (bv::core::ui::Point2D{15.0, 10.5}));
    EXPECT_EQ(button.normalImageLayer().opacity, 0.5);
    EXPECT_EQ(button.caption().frame().y, 1.0) << "the caption drops a unit too";
    button.mouseUp(at(1, 1));

    // The second flag moves the picture one unit to the right, from 15 to 16.
    button.setSquareSides(false, true, false, false);
    EXPECT_EQ(button.normalImageLayer().position.x, 16.0);
    button.setImageOffset({2.0, 3.0});
    // The first flag moves it one unit left, and the offset is added on top: 15 - 1 + 2 = 16
    // across and 10 + 3 = 13 down.
    button.setSquareSides(true, false, false, false);
    EXPECT_EQ(button.normalImageLayer().position, (bv::core::ui::Point2D{16.0, 13.0}));

    button.setEnabled(false);
    EXPECT_EQ(button.normalImageLayer().opacity, 0.2);
}

TEST_F(ImageTest, HoverAndDisabledPicturesWinOverTheState)
{
    button.setImage(other, ButtonImageKind::Hover);
    button.setImage(other, ButtonImageKind::Disabled);
    // Having the pictures is not enough; each waits for its condition, so the normal one still
    // shows.
    EXPECT_EQ(shown(), "n---");
    button.setToggles();
    button.mouseEntered(at(1, 1));
    EXPECT_EQ(shown(), "--h-");
    button.mouseDown(at(1, 1));
    EXPECT_EQ(shown(), "--h-");
    button.mouseUp(at(1, 1));
    // The button has switched on, yet the hover picture stays because the pointer has not left.
    EXPECT_EQ(button.state(), ButtonState::On);
    EXPECT_EQ(shown(), "--h-");

    button.setEnabled(false);
    EXPECT_EQ(shown(), "---d") << "disabled wins even while hovered";
}

TEST_F(ImageTest, WithoutAnOnPictureAToggledButtonKeepsWhatShowsAtHalfOpacity)
{
    button.setToggles();
    button.setState(ButtonState::On);
    EXPECT_EQ(shown(), "n---");
    // Half opacity is also the pressed look, but the position tells them apart: pressed would be
    // at y 10.5.
    EXPECT_EQ(button.normalImageLayer().opacity, 0.5);
    EXPECT_EQ(button.normalImageLayer().position.y, 10.0) << "the on state does not drop";
}

TEST_F(ImageTest, AHoverPictureSetWhileNotHoveredUpdatesNothingAndUnknownKindsSetNothing)
{
    int updates = 0;
    button.addAppearanceListener([&] { ++updates; });
    button.setImage(other, ButtonImageKind::Hover);
    // A hover picture cannot change what is seen until the pointer enters, so listeners are left
    // alone although the picture is stored.
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(button.hoverImageLayer().hasImage());
    EXPECT_TRUE(button.hoverImageLayer().isHidden());
    button.setImage(other, ButtonImageKind::On);
    EXPECT_EQ(updates, 1);
    // Values outside the enumeration have to be ignored without an update.
    button.setImage(other, ButtonImageKind(4));
    button.setImage(other, ButtonImageKind(-1));
    EXPECT_EQ(updates, 1);

    // The layer works at half the image scale, so 2.0 becomes 1.0. The picture then measures 40 x
    // 20, and the margins shrink to (50 - 40) / 2 and (30 - 20) / 2, both 5.
    button.setImageScale(2.0);
    EXPECT_EQ(button.normalImageLayer().scale, 1.0);
    EXPECT_EQ(button.normalImageLayer().position, (bv::core::ui::Point2D{5.0, 5.0}));
    button.clearImages();
    EXPECT_FALSE(button.normalImageLayer().hasImage());
}

TEST(ToggleButton, ShowsTheBuiltInSwitchAndKeepsItsCaptionColourWhenOn)
{
    ToggleButton toggle;
    toggle.setFrame({0.0, 0.0, 10.0, 16.0});
    toggle.setCaptionColor({0.2, 0.4, 0.6, 1.0});
    // The layer's frame is counted in picture pixels, twice the 10 x 16 units of the button.
    EXPECT_EQ(toggle.normalImageLayer().frame.width, 20.0);
    EXPECT_EQ(toggle.normalImageLayer().frame.height, 32.0);
    EXPECT_FALSE(toggle.normalImageLayer().isHidden());
    EXPECT_TRUE(toggle.onImageLayer().isHidden());

    toggle.setOn(true);
    EXPECT_TRUE(toggle.normalImageLayer().isHidden());
    EXPECT_FALSE(toggle.onImageLayer().isHidden());
    // Switching on swaps the picture only; the caption keeps the colour it was given.
    EXPECT_EQ(toggle.caption().color(), (bv::core::ui::Color{0.2, 0.4, 0.6, 1.0}));

    toggle.mouseDown(at(1, 1));
    toggle.mouseUp(at(1, 1));
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(toggle.normalImageLayer().isHidden());
}

TEST(Button, ScaleSetsThePicturesToHalfOfItAndFramesByIt)
{
    Button button;
    button.setUnscaledFrame({0.0, 0.0, 40.0, 20.0});
    button.setScale(1.5);
    EXPECT_EQ(button.frame().width, 60.0);
    // Pictures have two pixels to a unit, hence half of 1.5, while the button and caption frames
    // take the full factor: 40 x 1.5 = 60.
    EXPECT_EQ(button.normalImageLayer().scale, 0.75);
    EXPECT_EQ(button.caption().frame().width, 60.0);
    EXPECT_EQ(button.caption().font().getSize(), 13.0) << "the caption's font does not follow";
}

TEST(Button, CaptionFollowsThePressedAndOnStates)
{
    Button button;
    button.setFrame({0.0, 0.0, 40.0, 20.0});
    button.setCaptionColor({0.5, 0.5, 0.5, 1.0});
    button.setOnCaptionColor({0.0, 1.0, 0.0, 1.0});
    button.setToggles();
    button.mouseDown(at(1, 1));
    // While pressed from off, the caption uses neither colour set above but white darkened by 0.3.
    EXPECT_EQ(button.caption().color(), bv::core::ui::Color(1.0, 1.0, 1.0, 1.0).withBrightnessOffset(-0.3));
    button.mouseUp(at(1, 1));
    EXPECT_EQ(button.caption().color(), (bv::core::ui::Color{0.0, 1.0, 0.0, 1.0}));
    EXPECT_EQ(button.caption().frame().y, 0.0);
    button.mouseDown(at(1, 1));
    // Pressing a button that is on keeps the on colour; only the release that switches it off
    // brings back the normal one.
    EXPECT_EQ(button.caption().color(), (bv::core::ui::Color{0.0, 1.0, 0.0, 1.0}));
    button.mouseUp(at(1, 1));
    EXPECT_EQ(button.caption().color(), (bv::core::ui::Color{0.5, 0.5, 0.5, 1.0}));

    button.setTitle("Go");
    EXPECT_EQ(button.caption().text(), "Go");
}

juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

// Allows 2 levels in each channel for rounding while drawing. Alpha is not compared, so a fully
// transparent black pixel counts as black.
bool near(juce::Colour colour, int red, int green, int blue)
{
    return std::abs(colour.getRed() - red) <= 2 && std::abs(colour.getGreen() - green) <= 2 &&
           std::abs(colour.getBlue() - blue) <= 2;
}

class DrawingTest : public bv::test::ManagersTest
{
};

TEST_F(DrawingTest, TheFocusRingIsAOneUnitOutlineInTheFocusColour)
{
    Button button;
    button.setFrameless();
    button.setFrame({0.0, 0.0, 40.0, 20.0});
    // Drawn once without focus to show that the edge points are empty, so that what appears there
    // later must be the ring.
    const auto unfocused = bv::test::snapshot(40, 20, [&](auto& context) { button.draw(context); });
    EXPECT_TRUE(bv::test::probesHold(unfocused, {{0, 10, false}, {20, 0, false}}));

    keyboard->makeFirstResponder(&button, true);
    const auto focused = bv::test::snapshot(40, 20, [&](auto& context) { button.draw(context); });
    // The middle of each side; the last column and row of a 40 x 20 picture are 39 and 19.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 10}, {39, 10}, {20, 0}, {20, 19}})
        EXPECT_TRUE(near(pixel(focused, x, y), 0, 128, 255))
            << x << "," << y << " is " << pixel(focused, x, y).toString();
    // One pixel further in, and the centre, must stay empty: the ring is a single unit wide and
    // has no fill.
    EXPECT_TRUE(bv::test::probesHold(focused, {{1, 10, false}, {20, 1, false}, {20, 10, false}}));
}

TEST_F(DrawingTest, TheBodyIsFilledWithTheThemeAndOnFillsAndNotWithoutABackground)
{
    // Theme fill (25, 25, 27) x 1.4 and its inverse.
    Button button;
    button.setFrame({0.0, 0.0, 40.0, 20.0});
    const auto normal = bv::test::snapshot(40, 20, [&](auto& context) { button.draw(context); });
    // 25 x 1.4 = 35 and 27 x 1.4 = 37.8, which rounds to 38.
    EXPECT_TRUE(near(pixel(normal, 20, 10), 35, 35, 38)) << pixel(normal, 20, 10).toString();

    button.setToggles();
    button.setState(ButtonState::On);
    const auto on = bv::test::snapshot(40, 20, [&](auto& context) { button.draw(context); });
    // The on fill is the inverse: 255 - 35 = 220 and 255 - 37.8 = 217.2, rounded to 217.
    EXPECT_TRUE(near(pixel(on, 20, 10), 220, 220, 217)) << pixel(on, 20, 10).toString();

    Button bare;
    // No colour means no fill, so the centre stays as the empty picture was, but the outlines do
    // not depend on it.
    bare.setBackgroundColor(std::nullopt);
    bare.setFrame({0.0, 0.0, 40.0, 20.0});
    const auto without = bv::test::snapshot(40, 20, [&](auto& context) { bare.draw(context); });
    EXPECT_TRUE(near(pixel(without, 20, 10), 0, 0, 0)) << pixel(without, 20, 10).toString();
    // The inner outline, a line of level 0.2 x 1.4 centred on y = 1, half covers rows 0 and 1.
    EXPECT_NEAR(bv::test::level(without, 20, 1), int(0.5 * 0.2 * 1.4 * 255), 6) << "the inner outline is still drawn";
}
} // namespace
