/*
 * Checks what a View reports and paints: its content height, its background and the order of
 * repaint calls. Painting is tested without a window, by rendering the view's component into an
 * image and reading one pixel. The fixture's registry holds no colour manager until a test
 * registers one, so both the default colour and the themed one can be seen.
 */
#include "ViewTestSupport.h"

#include "bv/gui/base/BaseColorManager.h"
#include "bv/gui/base/BaseViewPimpl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <limits>

namespace view_tests
{

namespace
{
using bv::core::ui::Color;
using bv::core::ui::Rect2D;
using bv::gui::base::View;
using bv::test::ManagersTest;

class ViewTest : public ManagersTest
{
};

struct StackCase
{
    // Runs in parallel with hidden: entry i of both describes subview i, so the two need equal
    // lengths.
    std::vector<Rect2D> frames;
    std::vector<bool> hidden;
    double height;
    const char* what;
};

TEST_F(ViewTest, ContentHeightIsTheBottomOfTheStackFromTheTop)
{
    // The expected heights fit a running bottom that starts at 0 and moves to y + height only for
    // a subview that does not start above it. With y 0 first it becomes 100 and y 50 is skipped;
    // with y 50 first it becomes 150 and y 0 is skipped.
    const StackCase cases[] = {
        {{}, {}, 0.0, "no subviews"},
        {{{0, 0, 10, 100}, {0, 50, 10, 100}}, {false, false}, 100.0, "the second starts above the running bottom"},
        {{{0, 50, 10, 100}, {0, 0, 10, 100}}, {false, false}, 150.0, "in the other order"},
        {{{0, 0, 10, 100}, {0, 100, 10, 40}}, {false, false}, 140.0, "stacked edge to edge"},
        {{{0, 0, 10, 100}, {0, 100, 10, 40}}, {false, true}, 100.0, "hidden subviews never count"},
    };
    for (const auto& c : cases)
    {
        View container;
        std::vector<std::unique_ptr<View>> children;
        for (std::size_t i = 0; i < c.frames.size(); ++i)
        {
            children.push_back(std::make_unique<View>());
            children.back()->setFrame(c.frames[i]);
            children.back()->setHidden(c.hidden[i]);
            // The container gets a plain pointer; the vector keeps ownership and, declared later,
            // is destroyed before the container.
            container.addSubview(children.back().get());
        }
        EXPECT_EQ(container.contentHeight(), c.height) << c.what;
    }
}

juce::Image snapshotOf(View& view)
{
    // At scale 1 an image pixel matches a unit of the view, so pixel (4, 4) is the view's point
    // (4, 4).
    return view.pimpl()->createComponentSnapshot(view.pimpl()->getLocalBounds(), true, 1.0f);
}

TEST_F(ViewTest, TheBackgroundIsOpaqueBlackWithoutAColourTheme)
{
    View view;
    EXPECT_EQ(view.backgroundColor(), Color(0.0, 0.0, 0.0, 1.0));
    EXPECT_TRUE(view.drawsBackground());
}

TEST_F(ViewTest, TheBackgroundFollowsTheThemeWhenAColourManagerIsRegistered)
{
    bv::core::concurrency::Singleton::registerInstance<bv::gui::base::BaseColorManager>();
    View view;
    // The theme brightness 1.4 is held in single precision.
    const double brightness = 1.39999998;
    // Red and green come to about 0.1702, blue to about 0.1922. The tolerance is tight enough to
    // tell the single-precision brightness from an exact 1.4, which would shift red by about
    // 2.4e-9.
    EXPECT_NEAR(view.backgroundColor().r, 31.0 * brightness / 255.0, 1e-9);
    EXPECT_NEAR(view.backgroundColor().g, 31.0 * brightness / 255.0, 1e-9);
    EXPECT_NEAR(view.backgroundColor().b, 35.0 * brightness / 255.0, 1e-9);
    EXPECT_EQ(view.backgroundColor().a, 1.0);
}

TEST_F(ViewTest, DrawsItsBackgroundUntilToldNotTo)
{
    View view;
    view.setFrame({0.0, 0.0, 8.0, 8.0});
    view.setBackgroundColor({0.0, 1.0, 0.0, 1.0});
    // JUCE's lime is full green (0, 255, 0); its green is a darker shade.
    EXPECT_EQ(snapshotOf(view).getPixelAt(4, 4), juce::Colours::lime);

    view.setDrawsBackground(false);
    EXPECT_EQ(snapshotOf(view).getPixelAt(4, 4).getAlpha(), 0);
}

TEST_F(ViewTest, AViewOfInfiniteWidthDrawsNoBackground)
{
    View view;
    view.setBackgroundColor({0.0, 1.0, 0.0, 1.0});
    view.setFrame({0.0, 0.0, std::numeric_limits<double>::infinity(), 8.0});
    // An infinite width gives no usable image size, so the component is set to 8 by 8 directly.
    // The transparent pixel then shows that the background was skipped, not that the image was
    // empty.
    view.pimpl()->setBounds(0, 0, 8, 8);
    EXPECT_EQ(snapshotOf(view).getPixelAt(4, 4).getAlpha(), 0);
}

class TreeRepaintView : public View
{
public:
    TreeRepaintView(std::vector<std::string>& sharedLog, std::string viewName)
        : log(sharedLog), name(std::move(viewName))
    {
    }
    void repaint() override
    {
        log.push_back(name);
        View::repaint();
    }
    std::vector<std::string>& log;
    std::string name;
};

TEST_F(ViewTest, RepaintTreeRepaintsTheSubviewsFirst)
{
    std::vector<std::string> log;
    TreeRepaintView top(log, "top"), left(log, "left"), right(log, "right"), leaf(log, "leaf");
    top.addSubview(&left);
    top.addSubview(&right);
    left.addSubview(&leaf);
    // Drops whatever repaints building the tree may have logged.
    log.clear();
    top.repaintTree();
    // A subtree is finished before its next sibling starts: leaf, then its parent left, then
    // right, and top last.
    EXPECT_EQ(log, (std::vector<std::string>{"leaf", "left", "right", "top"}));

    log.clear();
    top.setInsets(1.0, 2.0, 3.0, 4.0);
    // New insets ask for no repaint; switching the background off repaints the view itself but not
    // its subviews.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(top.insets(), (std::array<double, 4>{1.0, 2.0, 3.0, 4.0}));
    top.setDrawsBackground(false);
    EXPECT_EQ(log, (std::vector<std::string>{"top"}));
}
} // namespace
} // namespace view_tests
