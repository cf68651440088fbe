/*
 * Tests a control that joins a knob and a text field over one parameter value, checking its
 * layout, the reading of typed numbers and the reports to its delegate. Values pass between
 * control and delegate normalised to 0 to 1, while the field shows and reads them in the display's
 * unit, so typed text is cleaned, converted and held to the range before it is sent. Typing goes
 * through the inherited keyboard manager, drags and clicks straight into the parts. Changes from
 * typing and double clicks end on a timer, so those tests run the message loop.
 */
#include "../../bv-gui/Tests/ViewTestSupport.h"

#include "bv/gui/base/KeyCodes.h"
#include "bv/plugin/gui/KnobStyles.h"
#include "bv/plugin/gui/combos/KnobWithTextField.h"
#include "bv/plugin/gui/combos/KnobWithTextFieldDelegate.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterRange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace knob_with_text_field_tests
{

namespace
{
using bv::core::ui::Rect2D;
using bv::gui::base::keyCodeFromDescription;
using bv::gui::base::ViewKeyEvent;
using bv::gui::base::ViewMouseEvent;
using bv::plugin::gui::KnobStyle;
using bv::plugin::gui::TextField;
using bv::plugin::gui::combos::KnobWithTextField;
using bv::plugin::gui::combos::KnobWithTextFieldDelegate;
using bv::plugin::parameter::DisplaySegment;
using bv::plugin::parameter::ParameterDisplay;
using bv::plugin::parameter::ParameterKind;
using bv::plugin::parameter::ParameterRange;

// What the framework editor would do with the reports: the value each change carried, in order.
class RecordingControlDelegate : public KnobWithTextFieldDelegate
{
public:
    void knobWithTextFieldValueChanged(KnobWithTextField& control) override
    {
        log.push_back("changed");
        // The value is read back from the control during the report, which shows that the control
        // is already up to date when it calls.
        values.push_back(control.value());
    }
    void knobWithTextFieldGestureStarted(KnobWithTextField&) override { log.push_back("start"); }
    void knobWithTextFieldGestureEnded(KnobWithTextField& control) override
    {
        log.push_back("end");
        // The index is asked for here because the report can come while the control is being
        // destroyed, and it must still answer then.
        endedIndex = control.parameterIndex();
    }

    std::vector<std::string> log;
    std::vector<double> values;
    // Empty until an end report has come, so a missing end cannot pass for index 0.
    std::optional<std::uint64_t> endedIndex;
};

// Tables of the kinds the product has: a detune shown in cents, a delay in ms, a gain.
const ParameterRange detuneRange{ParameterKind::Plain, 0, 0.0, 1.0, 0.2, {}, {}};
const ParameterDisplay centsDisplay{{DisplaySegment{0.0, 100.0, 0, "C E N T S"}}, "Detune,,Random detune"};
const ParameterRange delayRange{ParameterKind::Plain, 0, 0.0, 100.0, 10.0, {}, {}};
// Factor 1 with one decimal: 50 is shown as 50.0.
const ParameterDisplay msDisplay{{DisplaySegment{0.0, 1.0, 1, "ms"}}, "Delay,,Voice delay"};
const ParameterRange stepsRange{ParameterKind::Plain, 0, -24.0, 24.0, 0.0, {}, {}};
// The segment starts at the lower end of the range, -24, as the gain's does at -120.
const ParameterDisplay stepsDisplay{{DisplaySegment{-24.0, 1.0, 0, "S T E P S"}}, "Pitch,,Slot pitch"};
const ParameterRange gainRange{ParameterKind::Gain, 0, -120.0, 6.0, 0.0, {}, {}};
const ParameterDisplay gainDisplay{{DisplaySegment{-120.0, 1.0, 1, "dB"}}, "Gain,,Output gain"};
// A segment whose factor would turn any typed number into infinity.
const ParameterDisplay zeroFactorDisplay{{DisplaySegment{0.0, 0.0, 0, "x"}}, "Broken,,"};

// The character stays 0 for keys that type nothing, such as Return.
ViewKeyEvent key(const char* description, std::int64_t character = 0)
{
    ViewKeyEvent event;
    event.keyCode = keyCodeFromDescription(description);
    event.textCharacter = character;
    return event;
}

ViewMouseEvent at(double screenX, double screenY)
{
    ViewMouseEvent event;
    event.x = event.screenX = screenX;
    event.y = event.screenY = screenY;
    event.clickCount = 1;
    event.inside = true;
    return event;
}

// The delegate belongs to the fixture and the controls are locals of the tests, so it outlives
// them and still hears the end reports from their destruction.
class KnobWithTextFieldTest : public bv::test::ManagersTest
{
protected:
    RecordingControlDelegate delegate;

    // Range, display and style are handed over by address, so they have to live as long as the
    // control; the tables above do. The width of 40 is less than the field needs, which the layout
    // test makes use of.
    std::unique_ptr<KnobWithTextField> makeControl(const ParameterRange& range, const ParameterDisplay& display,
                                                   const KnobStyle& style = bv::plugin::gui::mixKnobStyle())
    {
        auto control = std::make_unique<KnobWithTextField>(7u, &range, &display, &style);
        control->setDelegate(&delegate);
        control->setUnscaledFrame({100.0, 50.0, 40.0, 60.0});
        return control;
    }

    // Types the text into the control's field and presses Return.
    void type(KnobWithTextField& control, const std::string& typed)
    {
        auto& field = control.textField();
        keyboard->makeFirstResponder(&field, false);
        // The field holds the shown value when it gets the focus, so this is removed first. With
        // an empty text the field is then committed empty.
        field.selectAll();
        field.deleteBackward();
        for (const char character : typed)
            field.keyDown(key(std::string(1, character).c_str(), character));
        // Return takes the way through the keyboard manager to the focused field, unlike the
        // characters, which are given to the field directly.
        keyboard->handleKeyEvent(key("return"));
    }
};

TEST(KnobWithTextFieldCleanNumber, KeepsTheNumberInATypedText)
{
    struct Case
    {
        const char* typed;
        std::optional<std::string> cleaned;
    };
    // Leading zeros go, a missing one before the point is added, and a comma counts as a point.
    // Reading stops at the first character that no longer fits, so 1.2.3 gives 1.2 and 5-3 gives
    // 5. Trailing zeros stay, as in -7.50. Without a digit there is no result.
    const Case cases[] = {
        {"-.5", "-0.5"}, {"007", "7"}, {"12.", "12"}, {"1,5", "1.5"},   {"1.2.3", "1.2"},
        {"5-3", "5"},    {"+7", "7"},  {"0", "0"},    {"0.25", "0.25"}, {"-007.50", "-7.50"},
        {"12 ms", "12"}, {"abc", {}},  {"-", {}},     {".", {}},        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnobWithTextField::cleanNumber(c.typed), c.cleaned) << '"' << c.typed << '"';
}

TEST_F(KnobWithTextFieldTest, ANarrowFrameIsWidenedAboutItsCentre)
{
    auto control = makeControl(detuneRange, centsDisplay);
    // The frame was set to x 100 and width 40, so its centre is 120. Widened to 56 it starts at
    // 120 - 28 = 92, and the knob keeps its 40 units, 8 in from the left.
    EXPECT_EQ(control->unscaledFrame(), (Rect2D{92.0, 50.0, 56.0, 60.0}));
    EXPECT_EQ(control->knob().unscaledFrame(), (Rect2D{8.0, 0.0, 40.0, 40.0}));
    EXPECT_EQ(control->textField().unscaledFrame(), (Rect2D{0.0, 45.0, 56.0, 14.0}));

    control->setUnscaledFrame({0.0, 0.0, 80.0, 100.0});
    EXPECT_EQ(control->knob().unscaledFrame(), (Rect2D{0.0, 0.0, 80.0, 80.0}));
    // Wide enough now, so the frame stays and the field is centred instead: (80 - 56) / 2 = 12. It
    // begins 5 units below the knob.
    EXPECT_EQ(control->textField().unscaledFrame(), (Rect2D{12.0, 85.0, 56.0, 14.0}));

    control->setScale(2.0);
    // Scaling doubles the frames of the control and of both parts, which were laid out in unscaled
    // units.
    EXPECT_EQ(control->frame(), (Rect2D{0.0, 0.0, 160.0, 200.0}));
    EXPECT_EQ(control->knob().frame(), (Rect2D{0.0, 0.0, 160.0, 160.0}));
    EXPECT_EQ(control->textField().frame(), (Rect2D{24.0, 170.0, 112.0, 28.0}));
}

TEST_F(KnobWithTextFieldTest, ACustomLayoutReplacesTheDefaultOne)
{
    auto control = makeControl(detuneRange, centsDisplay);
    // Both rectangles are relative to the control. They are set before the frame, so the frame is
    // laid out with them and not with the default.
    control->setCustomLayout({10.0, 0.0, 100.0, 100.0}, {0.0, 110.0, 120.0, 40.0});
    control->setUnscaledFrame({0.0, 0.0, 120.0, 150.0});
    EXPECT_EQ(control->unscaledFrame(), (Rect2D{0.0, 0.0, 120.0, 150.0}));
    EXPECT_EQ(control->knob().unscaledFrame(), (Rect2D{10.0, 0.0, 100.0, 100.0}));
    EXPECT_EQ(control->textField().unscaledFrame(), (Rect2D{0.0, 110.0, 120.0, 40.0}));
}

TEST_F(KnobWithTextFieldTest, TheFieldStartsWithTheUnitAndTheStyleOfTheKnob)
{
    auto gain = makeControl(gainRange, gainDisplay, bv::plugin::gui::outputKnobStyle());
    EXPECT_EQ(gain->textField().unit(), "dB");
    // The knob's style also decides how the field lays out its text, so one style record serves
    // both parts.
    EXPECT_EQ(gain->textField().textStyle(), TextField::valueOverUnit);
    auto detune = makeControl(detuneRange, centsDisplay, bv::plugin::gui::detuneKnobStyle());
    EXPECT_EQ(detune->textField().unit(), "C E N T S");
    EXPECT_EQ(detune->textField().textStyle(), TextField::largeValue);

    // A later change of style must reach both parts, the knob by address and the field by its text
    // style.
    detune->setKnobStyle(&bv::plugin::gui::mixKnobStyle());
    EXPECT_EQ(&detune->knob().style(), &bv::plugin::gui::mixKnobStyle());
    EXPECT_EQ(detune->textField().textStyle(), TextField::inlineValue);
}

TEST_F(KnobWithTextFieldTest, ATypedNumberIsReadInTheUnitShown)
{
    struct Case
    {
        const ParameterRange& range;
        const ParameterDisplay& display;
        std::string typed;
        double value;
        std::string shown;
    };
    // The typed number is divided by the factor and then held to the range: 50 cents become 0.5,
    // 50 steps stop at 24, and -5 ms at 0. In cents, -.5 is -0.005 and also ends at 0. The shown
    // text is written anew from the stored value.
    const Case cases[] = {
        {detuneRange, centsDisplay, "50", 0.5, "50"},  {delayRange, msDisplay, "50", 50.0, "50.0"},
        {stepsRange, stepsDisplay, "50", 24.0, "24"},  {delayRange, msDisplay, "-5", 0.0, "0.0"},
        {delayRange, msDisplay, "12,5", 12.5, "12.5"}, {detuneRange, centsDisplay, "-.5", 0.0, "0"},
    };
    for (const auto& c : cases)
    {
        auto control = makeControl(c.range, c.display);
        // Starts from the default, which differs from the typed value in these rows, so a change
        // has to be sent. The delay's 10 ms is 0.1 when normalised.
        control->setValue(control->converter().toNormalised(c.range.defaultValue));
        delegate.log.clear();
        delegate.values.clear();
        type(*control, c.typed);
        EXPECT_NEAR(control->converter().toValue(control->value()), c.value, 1e-9) << c.typed;
        EXPECT_EQ(control->textField().text(), c.shown) << c.typed;
        // Must stop the test on failure, as the next line reads the first entry.
        ASSERT_EQ(delegate.values.size(), 1u) << c.typed;
        EXPECT_EQ(delegate.values[0], control->value()) << c.typed;
        control.reset();
    }
}

TEST_F(KnobWithTextFieldTest, ATypedValueReachesTheHostInsideATimedGesture)
{
    auto control = makeControl(delayRange, msDisplay);
    control->setValue(0.1);
    // Taken before typing, so the time up to the end report includes the whole delay of the
    // gesture.
    const auto typedAt = std::chrono::steady_clock::now();
    type(*control, "30");
    // Start and change come at once with Return; only the end waits for the timer.
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"start", "changed"}));
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return delegate.log.size() == 3; }));
    EXPECT_EQ(delegate.log.back(), "end");
    EXPECT_GE(std::chrono::steady_clock::now() - typedAt, std::chrono::milliseconds(100));
    EXPECT_EQ(delegate.endedIndex, 7u);
}

TEST_F(KnobWithTextFieldTest, TextThatNamesNoValueRestoresTheShownTextAndSendsNothing)
{
    // The second display can show a value but not be read back, since its factor is 0.
    for (const auto* display : {&msDisplay, &zeroFactorDisplay})
    {
        auto control = makeControl(delayRange, *display);
        control->setValue(0.25);
        const auto shown = control->textField().text();
        // Two texts hold no number, one is a lone sign, and the one with eleven digits is refused
        // as well instead of being cut or held to 100.
        for (const std::string typed : {"abc", "12345678901", "-", ""})
        {
            type(*control, typed);
            EXPECT_EQ(control->textField().text(), shown) << typed;
            EXPECT_EQ(control->value(), 0.25) << typed;
        }
        type(*control, "5");
        // 5 ms of 100 is 0.05. With the factor 0 even a readable number changes nothing.
        EXPECT_EQ(control->value(), display == &msDisplay ? 0.05 : 0.25);
    }
    // Only the readable value is sent; its gesture ends with its control.
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"start", "changed", "end"}));
}

TEST_F(KnobWithTextFieldTest, CommittingTheShownTextSendsNothing)
{
    auto control = makeControl(delayRange, msDisplay);
    // This is 12.3456 ms, shown as 12.3. Reading the shown text back would give 0.123 and lose the
    // finer digits, so an unchanged text must not be sent.
    control->setValue(0.123456);
    keyboard->makeFirstResponder(&control->textField(), false);
    keyboard->handleKeyEvent(key("return"));
    EXPECT_TRUE(delegate.log.empty());
    EXPECT_EQ(control->value(), 0.123456) << "the knob stays with the parameter";
    EXPECT_EQ(control->textField().text(), "12.3");
}

TEST_F(KnobWithTextFieldTest, ADoubleClickResetsToTheDefaultInsideOneGesture)
{
    auto control = makeControl(delayRange, msDisplay);
    control->setValue(0.9);
    control->knob().mouseDoubleClick(at(10.0, 10.0));
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"start", "changed"}));
    // The default of 10 ms in a range of 0 to 100 is 0.1. The delegate gets it as an ordinary
    // change.
    EXPECT_DOUBLE_EQ(delegate.values[0], 0.1);
    EXPECT_EQ(control->textField().text(), "10.0");
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return delegate.log.size() == 3; }));
    EXPECT_EQ(delegate.log.back(), "end");
}

TEST_F(KnobWithTextFieldTest, ADragOnTheFieldTurnsTheKnobWithItsGesture)
{
    auto control = makeControl(delayRange, msDisplay, bv::plugin::gui::outputKnobStyle());
    control->setValue(0.5);
    auto& field = control->textField();
    field.mouseDown(at(20.0, 5.0));
    // These first 4 px do not turn the knob. Only the 20 px from here to -19 count: 20 / 200 =
    // 0.1, so 0.5 becomes 0.6 with a single change report.
    field.mouseDragged(at(20.0, 1.0));
    field.mouseDragged(at(20.0, -19.0));
    field.mouseUp(at(20.0, -19.0));
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"start", "changed", "end"}));
    EXPECT_DOUBLE_EQ(control->value(), 0.6);
    EXPECT_EQ(field.text(), "60.0");
    // A press that became a drag must not open the field for typing at its release.
    EXPECT_FALSE(field.isEditing());
}

TEST_F(KnobWithTextFieldTest, AKnobOfAnUnlimitedKindIsHeldToTheRangeAtTheDelegate)
{
    // A local copy, declared before the control so that it outlives it.
    KnobStyle unlimited = bv::plugin::gui::mixKnobStyle();
    unlimited.kind = 3;
    auto control = makeControl(delayRange, msDisplay, unlimited);
    control->setValue(0.5);
    control->knob().mouseDown(at(0.0, 0.0));
    // 300 px aim at 0.5 + 1.5 = 2.0. The control sends 1.0 and also sets the knob back to it.
    control->knob().mouseDragged(at(300.0, 0.0));
    EXPECT_EQ(delegate.values, (std::vector<double>{1.0}));
    EXPECT_EQ(control->knob().position(), 1.0);
    control->knob().mouseDragged(at(280.0, 0.0));
    // 20 px back from the held 1.0 gives 0.9. Had the knob kept its overshoot it would stand at
    // 1.9, and the value would stick at 1.0.
    EXPECT_DOUBLE_EQ(control->value(), 0.9) << "turning back moves at once";
    control->knob().mouseUp(at(280.0, 0.0));
}

TEST_F(KnobWithTextFieldTest, AControlDestroyedDuringAGestureEndsIt)
{
    auto control = makeControl(delayRange, msDisplay);
    control->knob().mouseDown(at(0.0, 0.0));
    // No release ever comes, so the end report has to be sent by the destruction, and with the
    // right parameter index.
    control.reset();
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(delegate.endedIndex, 7u);
}
} // namespace
} // namespace knob_with_text_field_tests
