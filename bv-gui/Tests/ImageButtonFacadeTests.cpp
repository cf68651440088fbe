/*
 * Exercises a facade that shows pictures in place of a button's own drawing. The button hands the
 * facade its frame, state, hover and scale, and the facade answers by unhiding one of its layers
 * and placing the pictures in the middle of itself. The tests set up a button, attach a facade and
 * then read the layers back, so a wrong step shows as a wrong index or position. A second group
 * uses a recording facade to follow the target from attaching through clearing to the button's
 * destruction.
 */
#include "GuiSnapshot.h"
#include "TestPictures.h"

#include "bv/gui/controls/Button.h"
#include "bv/gui/facades/ImageButtonFacade.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using bv::gui::base::ViewMouseEvent;
using bv::gui::controls::Button;
using bv::gui::controls::ButtonState;
using bv::gui::facades::ImageButtonFacade;

// The index of the one layer showing, or -1 when none or several show.
int shownLayer(const ImageButtonFacade& facade)
{
    int shown = -1;
    for (std::size_t index = 0; index < ImageButtonFacade::layerCount; ++index)
        if (!facade.stateLayer(index).isHidden())
        {
            // A second visible layer ends the search at once, so two layers showing together
            // cannot pass for the first of them.
            if (shown != -1)
                return -1;
            shown = static_cast<int>(index);
        }
    return shown;
}

// A facade with a 40 x 20 picture in each of its six layers.
std::shared_ptr<ImageButtonFacade> makeFacade()
{
    auto facade = std::make_shared<ImageButtonFacade>();
    // Adding the index changes the blue byte, from 0x30 for layer 0 to 0x35 for layer 5, so the
    // layers get pictures of different colours.
    for (std::size_t index = 0; index < ImageButtonFacade::layerCount; ++index)
        facade->setStateImage(index, bv::test::solidPicture(40, 20, juce::Colour(0xff102030u + index)));
    return facade;
}

struct StateCase
{
    ButtonState state;
    bool hovered;
    int layer;
};

TEST(ImageButtonFacade, ShowsTheLayerOfTheButtonsStateAndHover)
{
    // Hover matters only for Normal (0 becomes 2) and On (3 becomes 5); the pressed states keep
    // their layer under the pointer. The cast value 7 stands for a state the facade has no layer
    // for, and must not leave a single layer showing.
    const std::vector<StateCase> cases{
        {ButtonState::Normal, false, 0},
        {ButtonState::Normal, true, 2},
        {ButtonState::Pressed, false, 1},
        {ButtonState::Pressed, true, 1},
        {ButtonState::On, false, 3},
        {ButtonState::On, true, 5},
        {ButtonState::PressedWhileOff, false, 1},
        {ButtonState::PressedWhileOff, true, 1},
        {ButtonState::PressedWhileOn, false, 4},
        {ButtonState::PressedWhileOn, true, 4},
        {ButtonState(7), false, -1},
    };
    for (const auto& state : cases)
    {
        Button button;
        button.setFrame({0.0, 0.0, 50.0, 30.0});
        const auto facade = makeFacade();
        button.setFacade(facade);
        // The pointer enters before the state is set, so the layer read below must reflect both.
        if (state.hovered)
            button.mouseEntered({});
        button.setState(state.state);
        EXPECT_EQ(shownLayer(*facade), state.layer) << int(state.state) << (state.hovered ? " hovered" : "");
    }
}

TEST(ImageButtonFacade, AnAttachedFacadeFillsTheButtonAndCentresItsPictures)
{
    Button button;
    const auto facade = makeFacade();
    // Attaching comes before the button has its frame, so the facade has to follow a later resize.
    // Its own frame starts at 0, 0 although the button sits at 5, 5.
    button.setFacade(facade);
    button.setFrame({5.0, 5.0, 50.0, 30.0});
    EXPECT_EQ(facade->frame(), (bv::core::ui::Rect2D{0.0, 0.0, 50.0, 30.0}));
    EXPECT_EQ(facade->target(), &button);
    EXPECT_EQ(facade->targetButton(), &button);
    // 40 x 20 pictures at scale 0.5 in 50 x 30.
    EXPECT_EQ(facade->centredFrame(facade->stateLayer(0)), (bv::core::ui::Rect2D{15.0, 10.0, 20.0, 10.0}));
    // The scaled picture is 20 x 10, which leaves (50 - 20) / 2 = 15 and (30 - 10) / 2 = 10.
    for (std::size_t index = 0; index < ImageButtonFacade::layerCount; ++index)
        EXPECT_EQ(facade->stateLayer(index).position, (bv::core::ui::Point2D{15.0, 10.0})) << index;

    // The press offset moves the pressed layers down by 0.5, while layer 0 stays at 10.
    facade->setPressOffset(true);
    for (const auto* layer : facade->pressedLayers())
        EXPECT_EQ(layer->position, (bv::core::ui::Point2D{15.0, 10.5}));
    EXPECT_EQ(facade->stateLayer(0).position.y, 10.0);

    // At zoom 2 the facade is 100 x 60 and the picture scale 0.5 * 2 = 1, so a picture sits at
    // (100 - 40) / 2 = 30 and (60 - 20) / 2 = 20.
    button.setUnscaledFrame({0.0, 0.0, 50.0, 30.0});
    button.setScale(2.0);
    EXPECT_EQ(facade->stateLayer(3).scale, 1.0) << "the zoom reaches the facade's pictures";
    EXPECT_EQ(facade->frame().width, 100.0);
    EXPECT_EQ(facade->stateLayer(3).position, (bv::core::ui::Point2D{30.0, 20.0}));
}

TEST(ImageButtonFacade, TheButtonDrawsNothingOfItsOwnWhileAFacadeIsAttached)
{
    Button button;
    button.setFrame({0.0, 0.0, 40.0, 20.0});
    button.setBackgroundColor(bv::core::ui::Color{1.0, 1.0, 1.0, 1.0});
    button.setUsesThemeBackground(false);
    const auto bare = bv::test::snapshot(40, 20, [&](auto& context) { button.draw(context); });
    EXPECT_TRUE(bv::test::probesHold(bare, {{20, 10, true}}));

    // Same button and same probe as before: the attached facade is the one thing that changed.
    button.setFacade(makeFacade());
    const auto fronted = bv::test::snapshot(40, 20, [&](auto& context) { button.draw(context); });
    EXPECT_TRUE(bv::test::probesHold(fronted, {{20, 10, false}}));
}

// Records the calls and does not pass setTarget on to the base class. The tests still get the
// right view from target(), so that pointer must be kept outside this hook.
class CountingFacade : public bv::gui::base::FacadeView
{
public:
    void update() override { ++updates; }
    void setTarget(bv::gui::base::View* view) override { targets.push_back(view); }
    int updates = 0;
    std::vector<bv::gui::base::View*> targets;
};

TEST(FacadeView, ClearingTheTargetTellsTheFacadeOnlyWhenThereWasOne)
{
    CountingFacade facade;
    facade.clearTarget();
    EXPECT_EQ(facade.updates, 0);
    EXPECT_TRUE(facade.targets.empty());

    bv::gui::base::View view;
    facade.attachTo(&view);
    facade.clearTarget();
    // One attach and one clear give two calls of each hook, with nullptr marking the clear.
    EXPECT_EQ(facade.targets, (std::vector<bv::gui::base::View*>{&view, nullptr}));
    EXPECT_EQ(facade.updates, 2);
    EXPECT_EQ(facade.target(), nullptr);
}

TEST(ImageButtonFacade, ATargetThatIsNoButtonLeavesTheLayersAsTheyWere)
{
    ImageButtonFacade facade;
    bv::gui::base::View view;
    facade.attachTo(&view);
    EXPECT_EQ(facade.targetButton(), nullptr);
    // A plain view has no button state to choose by, so a new facade keeps its layers unhidden.
    for (std::size_t index = 0; index < ImageButtonFacade::layerCount; ++index)
        EXPECT_FALSE(facade.stateLayer(index).isHidden()) << index;
}

TEST(ImageButtonFacade, ADestroyedButtonDetachesItsFacade)
{
    // The test owns the facade as well, so it outlives the button and can be asked about its
    // target afterwards.
    auto facade = std::make_shared<CountingFacade>();
    {
        Button button;
        button.setFacade(facade);
        EXPECT_EQ(facade->parent(), &button);
        EXPECT_EQ(facade->target(), &button);
    }
    EXPECT_EQ(facade->target(), nullptr);
    EXPECT_EQ(facade->parent(), nullptr);
    EXPECT_EQ(facade->targets.back(), nullptr);
}
} // namespace
