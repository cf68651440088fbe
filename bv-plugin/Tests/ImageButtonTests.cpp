/*
 * Checks which picture a push button shows and what it reports to its delegate as the mouse
 * enters, presses, releases and leaves. Most tests call the button's mouse handlers directly and
 * compare the result with a recorded list of callbacks and with the picture on show. The last two
 * tests send screen events through the mouse manager instead, with the button inside a window, so
 * that hit testing and the routing of the release are covered too.
 */
#include "WidgetTestSupport.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/ImageButton.h"
#include "bv/plugin/gui/ImageButtonDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace image_button_tests
{

namespace
{
namespace pictures = bv::gui::base::pictures;
using bv::gui::base::EmbeddedImage;
using bv::plugin::gui::ImageButton;
using bv::plugin::gui::ImageButtonDelegate;
using bv::plugin::gui::ImageButtonImages;
using bv::plugin::gui::ModifierKeys;
using bv::test::mouseAt;

// Keeps the callbacks in order of arrival, so a test can check both their sequence and that none
// came.
struct RecordingDelegate : ImageButtonDelegate
{
    void imageButtonClicked(ImageButton&, const ModifierKeys& modifiers) override
    {
        calls.push_back("clicked");
        lastModifiers = modifiers;
    }
    void imageButtonEntered(ImageButton&) override { calls.push_back("entered"); }
    void imageButtonExited(ImageButton&) override { calls.push_back("exited"); }

    std::vector<std::string> calls;
    // Written on a click alone, so it means nothing until calls holds "clicked".
    ModifierKeys lastModifiers;
};

// The slots go by position: down, up, two left empty, then the picture for hovering over the
// raised button.
const ImageButtonImages saveImages{
    pictures::saveButtonDown, pictures::saveButtonUp, {}, {}, pictures::saveButtonUpHover};
// Without a hover picture, for the tests of what the button falls back to.
const ImageButtonImages plainImages{pictures::previousPresetButtonDown, pictures::previousPresetButtonUp};

// The button shows the picture: its record of it, and the pixels its image view draws.
::testing::AssertionResult shows(const ImageButton& button, const EmbeddedImage& picture)
{
    if (button.shownImage().data != picture.data)
        return ::testing::AssertionFailure() << "another picture is on show";
    const auto* shownPixels = button.imageView().imageLayer().image.native();
    // The expected pixels are built from the picture itself, not taken from the button, so a view
    // that kept an old image is noticed even when the record is right.
    const auto expected = bv::gui::base::Image::fromEmbedded(picture);
    // The null test has to come first, as the comparison reads through the pointer.
    if (shownPixels == nullptr || shownPixels->getPixelData() != expected.native()->getPixelData())
        return ::testing::AssertionFailure() << "the image view holds other pixels";
    return ::testing::AssertionSuccess();
}

TEST(ImageButtonTests, AClickShowsDownWhilePressedAndReportsOnRelease)
{
    ImageButton button(saveImages);
    RecordingDelegate delegate;
    button.setDelegate(&delegate);
    EXPECT_TRUE(shows(button, pictures::saveButtonUp));

    button.mouseEntered(mouseAt(5, 5));
    EXPECT_TRUE(shows(button, pictures::saveButtonUpHover));
    button.mouseDown(mouseAt(5, 5));
    EXPECT_TRUE(shows(button, pictures::saveButtonDown));
    EXPECT_TRUE(button.isPressed());
    // The press itself reports nothing; the click is added by the release.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"entered"}));

    button.mouseUp(mouseAt(5, 5));
    // The pointer is still over the button after the release, so the hover picture returns, not
    // the plain up picture.
    EXPECT_TRUE(shows(button, pictures::saveButtonUpHover));
    EXPECT_FALSE(button.isPressed());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"entered", "clicked"}));

    button.mouseExited(mouseAt(60, 5, false));
    EXPECT_TRUE(shows(button, pictures::saveButtonUp));
    EXPECT_EQ(delegate.calls.back(), "exited");
}

// No mouseEntered is sent, so the empty list at the end rules out enter and exit reports as well
// as a click.
TEST(ImageButtonTests, ReleasingOutsideSendsNothing)
{
    ImageButton button(saveImages);
    RecordingDelegate delegate;
    button.setDelegate(&delegate);
    button.mouseDown(mouseAt(5, 5));
    button.mouseUp(mouseAt(80, 5, false));
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_TRUE(shows(button, pictures::saveButtonUp));
    EXPECT_FALSE(button.isPressed());
}

// Runs one mouse sequence over a button with a disabled picture and one without. Both share the
// same up picture, so the checks after enabling again hold for either case.
TEST(ImageButtonTests, ADisabledButtonIsSilentAndShowsItsDisabledLook)
{
    struct Case
    {
        const char* name;
        ImageButtonImages images;
        EmbeddedImage disabledLook;
        double disabledOpacity;
    };
    ImageButtonImages withDisabled = saveImages;
    withDisabled.disabled = pictures::randomizeButtonUp;
    const Case cases[] = {
        {"without a disabled picture the up picture fades", saveImages, pictures::saveButtonUp, 0.3},
        {"a disabled picture keeps the opacity", withDisabled, pictures::randomizeButtonUp, 1.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImageButton button(c.images);
        RecordingDelegate delegate;
        button.setDelegate(&delegate);
        button.setEnabled(false);
        EXPECT_TRUE(shows(button, c.disabledLook));
        // The tolerance leaves room for an opacity kept in steps of 1/255: 0.3 is 76.5 steps, and
        // both 76 and 77 pass.
        EXPECT_NEAR(button.imageOpacity(), c.disabledOpacity, 1.0 / 255);

        button.mouseEntered(mouseAt(5, 5));
        button.mouseDown(mouseAt(5, 5));
        button.mouseUp(mouseAt(5, 5));
        button.mouseExited(mouseAt(80, 5, false));
        EXPECT_TRUE(delegate.calls.empty());
        EXPECT_TRUE(shows(button, c.disabledLook));

        // The ignored enter and press must leave no trace: once enabled, the button shows the up
        // picture at full opacity, neither hovered nor pressed.
        button.setEnabled(true);
        EXPECT_TRUE(shows(button, pictures::saveButtonUp));
        EXPECT_EQ(button.imageOpacity(), 1.0);
    }
}

TEST(ImageButtonTests, WithoutAHoverPictureHoveringKeepsTheUpPictureButIsStillReported)
{
    ImageButton button(plainImages);
    RecordingDelegate delegate;
    button.setDelegate(&delegate);
    button.mouseEntered(mouseAt(5, 5));
    EXPECT_TRUE(shows(button, pictures::previousPresetButtonUp));
    button.mouseExited(mouseAt(80, 5, false));
    EXPECT_TRUE(shows(button, pictures::previousPresetButtonUp));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"entered", "exited"}));
}

// Also runs the mouse handlers with no delegate set, which the button has to allow.
TEST(ImageButtonTests, LeavingWhilePressedKeepsTheDownPicture)
{
    ImageButton button(saveImages);
    button.mouseEntered(mouseAt(5, 5));
    button.mouseDown(mouseAt(5, 5));
    button.mouseExited(mouseAt(80, 5, false));
    EXPECT_TRUE(shows(button, pictures::saveButtonDown));
}

// The modifiers are put on the release event and the press is left as mouseAt makes it, so the
// expected values can come from the release alone.
TEST(ImageButtonTests, AClickReportsTheModifiersOfTheRelease)
{
    struct Case
    {
        bool alt, ctrl, shift;
        ModifierKeys expected;
    };
    // ModifierKeys: alt, command, shift, ctrl; ctrl sets command as well on this platform.
    for (const auto& c :
         {Case{false, false, true, {false, false, true, false}}, Case{true, false, false, {true, false, false, false}},
          Case{false, true, false, {false, true, false, true}}})
    {
        ImageButton button(plainImages);
        RecordingDelegate delegate;
        button.setDelegate(&delegate);
        auto release = mouseAt(5, 5);
        release.alt = c.alt;
        release.ctrl = c.ctrl;
        release.command = c.ctrl;
        release.shift = c.shift;
        button.mouseDown(mouseAt(5, 5));
        button.mouseUp(release);
        // Stops here if there was no click, because lastModifiers would then still hold its
        // initial value.
        ASSERT_EQ(delegate.calls, (std::vector<std::string>{"clicked"}));
        EXPECT_EQ(delegate.lastModifiers, c.expected);
    }
}

// The unscaled frame is multiplied by the scale: x 100 becomes 200, and 45 by 22 becomes 90 by 44.
// The picture's frame is relative to the button, so its origin stays at 0, 0.
TEST(ImageButtonTests, ThePictureFillsTheButtonAtEveryZoom)
{
    ImageButton button(saveImages);
    button.setUnscaledFrame({100, 20, 45, 22});
    EXPECT_EQ(button.imageView().frame().width, 45.0);
    button.setScale(2.0);
    EXPECT_EQ(button.frame().x, 200.0);
    const auto& picture = button.imageView().frame();
    EXPECT_EQ(picture.x, 0.0);
    EXPECT_EQ(picture.y, 0.0);
    EXPECT_EQ(picture.width, 90.0);
    EXPECT_EQ(picture.height, 44.0);
    EXPECT_TRUE(button.imageView().passesMouseToParent());
    EXPECT_FALSE(button.drawsBackground());
}

// Through the mouse manager: the picture passes the mouse on, so the button takes the press, and a
// release elsewhere is no click.
class ImageButtonRoutingTests : public bv::test::WidgetManagersTest
{
protected:
    // The base SetUp runs first and the base TearDown last, so this class uses the inherited mouse
    // manager only between the two.
    void SetUp() override
    {
        WidgetManagersTest::SetUp();
        window.setFrame({0, 0, 200, 200});
        window.addSubview(&button);
        // Covers x from 10 to 55 and y from 10 to 32: the tests press at 20, 20 inside it and
        // release at 150, 150, outside it but still within the window.
        button.setUnscaledFrame({10, 10, 45, 22});
        button.setDelegate(&delegate);
        mouse->addWindow(&window);
        mouse->focusChanged(window.pimpl());
    }
    void TearDown() override
    {
        mouse->removeWindow(&window);
        WidgetManagersTest::TearDown();
    }

    // The fixture owns the window, button and delegate, and the others get plain pointers to them.
    // A new fixture is made for each test, so the recorded calls start empty.
    bv::gui::base::View window;
    ImageButton button{saveImages};
    RecordingDelegate delegate;
};

TEST_F(ImageButtonRoutingTests, APressAndReleaseOnTheButtonClicksIt)
{
    mouse->handleMouseDown(screenEvent(20, 20));
    EXPECT_EQ(mouse->pressedView(), &button);
    EXPECT_TRUE(shows(button, pictures::saveButtonDown));
    mouse->handleMouseUp(screenEvent(21, 20));
    // Counts clicks and does not compare the whole list, so enter or exit reports made on the way
    // through the manager do not matter.
    EXPECT_EQ(std::count(delegate.calls.begin(), delegate.calls.end(), "clicked"), 1);
}

TEST_F(ImageButtonRoutingTests, AReleaseOutsideTheButtonIsNoClick)
{
    mouse->handleMouseDown(screenEvent(20, 20));
    mouse->handleMouseUp(screenEvent(150, 150));
    EXPECT_EQ(std::count(delegate.calls.begin(), delegate.calls.end(), "clicked"), 0);
    // The up picture shows that the press has ended for the button although the release lay
    // elsewhere.
    EXPECT_TRUE(shows(button, pictures::saveButtonUp));
}
} // namespace
} // namespace image_button_tests
