/*
 * Checks which speakers DomeLabels shows for a render format, where it puts their dots, lines and
 * text, and what it paints. Geometry tests read the computed points and boxes of a DetuneLabels
 * view, whose frame and zoom are set on construction; the painting tests take a snapshot and look
 * at pixel levels. Azimuth 0 points up the view and positive angles turn right, so a point at
 * distance r lies at centre + r sin(azimuth) across and centre - r cos(azimuth) down.
 */
#include "WidgetTestSupport.h"

#include "bv/plugin/gui/selector/DomeLabels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using bv::plugin::audio::render::RenderFormat;
using bv::plugin::gui::selector::DomeLabels;

constexpr double degree = 3.14159265358979323846 / 180.0;
// The first flag turns on the dots and the last the lines, as the layer test at the end relies on.
constexpr DomeLabels::Options allLayers{true, true, true};

// Reads just the first speakerCount() entries, so the result doesn't depend on how many labels the
// object holds beyond them.
std::vector<std::string> labelTexts(const DomeLabels& labels)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < labels.speakerCount(); ++i)
        texts.push_back(labels.labels()[i].text());
    return texts;
}

// The labels of the Detune dome: radius 117 over a 240 x 240 view.
struct DetuneLabels
{
    DetuneLabels(RenderFormat format, double zoom = 1.0) : labels(format, 117.0, allLayers)
    {
        // The frame is given before zoom. At zoom 1 the centre is (120, 120); at zoom 2 it moves
        // to (240, 240) and distances double.
        labels.setUnscaledFrame({0, 0, 240, 240});
        labels.setScale(zoom);
    }
    DomeLabels labels;
};

TEST(DomeLabelsTests, FivePointOneShowsItsFiveSpeakersWithoutTheLfe)
{
    DetuneLabels view(RenderFormat::M5_1);
    EXPECT_EQ(labelTexts(view.labels), (std::vector<std::string>{"L", "R", "C", "Ls", "Rs"}));
}

TEST(DomeLabelsTests, TwentyTwoPointTwoFillsAllTwentyTwoSpeakers)
{
    // The two LFE channels have no place on the dome, which leaves 22 of 24. Checking the first
    // and last text shows that the list is filled to its end.
    DetuneLabels view(RenderFormat::M22_2);
    ASSERT_EQ(view.labels.speakerCount(), 22u);
    EXPECT_EQ(view.labels.labels()[0].text(), "FL");
    EXPECT_EQ(view.labels.labels()[21].text(), "BtFR");
}

TEST(DomeLabelsTests, EveryTwoChannelFormatShowsTheThirtyDegreePair)
{
    DetuneLabels reference(RenderFormat::StereoVBAP);
    for (const auto format :
         {RenderFormat::Stereo, RenderFormat::XY, RenderFormat::MS, RenderFormat::Blumlein, RenderFormat::Binaural})
    {
        // Starting from a larger layout makes setFormat replace existing speakers, so leftovers of
        // 7.1.4 would show up in the count or the texts.
        DetuneLabels view(RenderFormat::M7_1_4);
        view.labels.setFormat(format);
        // The format reported is the one whose layout is shown, not the one passed in.
        EXPECT_EQ(view.labels.format(), RenderFormat::StereoVBAP);
        ASSERT_EQ(view.labels.speakerCount(), 2u);
        EXPECT_EQ(labelTexts(view.labels), (std::vector<std::string>{"L", "R"}));
        for (std::size_t i = 0; i < 2; ++i)
        {
            EXPECT_DOUBLE_EQ(view.labels.speakerPoints()[i].x, reference.labels.speakerPoints()[i].x);
            EXPECT_DOUBLE_EQ(view.labels.speakerPoints()[i].y, reference.labels.speakerPoints()[i].y);
        }
    }
}

TEST(DomeLabelsTests, SpeakersOnTheHorizonStandSevenUnitsOutsideTheRim)
{
    struct Case
    {
        double zoom;
        double x;
        double y;
    };
    // L of the pair at -30 degrees, 124 units from the centre of the 240 x 240 view.
    for (const auto& c : {Case{1.0, 120 - 62, 120 - 124 * std::cos(30 * degree)},
                          Case{2.0, 240 - 124, 240 - 248 * std::cos(30 * degree)}})
    {
        // At zoom 1, L is at (120 - 124 * 0.5, 120 - 124 * 0.866), about (58, 12.6); at zoom 2
        // both coordinates double.
        DetuneLabels view(RenderFormat::StereoVBAP, c.zoom);
        EXPECT_NEAR(view.labels.speakerPoints()[0].x, c.x, 1e-9);
        EXPECT_NEAR(view.labels.speakerPoints()[0].y, c.y, 1e-9);
        // The line runs the full radius.
        EXPECT_NEAR(view.labels.lineEnds()[0].x, -117 * c.zoom * 0.5, 1e-9);
        // Line ends are offsets from the centre, unlike speakerPoints, which are positions in the
        // view; hence no 120 or 240 here.
        EXPECT_NEAR(view.labels.lineEnds()[0].y, -117 * c.zoom * std::cos(30 * degree), 1e-9);
    }
}

TEST(DomeLabelsTests, LabelsStandBesideTheirSpeakersTowardsTheCentre)
{
    DetuneLabels view(RenderFormat::M7_1_4);
    const auto& labels = view.labels.labels();
    // R at +30 degrees on the horizon: 117 cos(20 degrees) from the centre, turned 4 degrees on.
    const double horizon = 117 * std::cos(20 * degree);
    // The label's centre is about 109.9 from the middle, inside the rim at 117. Subtracting 10,
    // half the box width, turns the centre into the box's left edge: about 181.5 - 10 = 171.5.
    EXPECT_NEAR(labels[1].box().x, 120 + horizon * std::sin(34 * degree) - 10, 1e-9);
    EXPECT_NEAR(labels[1].box().y, 120 - horizon * std::cos(34 * degree) - 10, 1e-9);
    EXPECT_EQ(labels[1].box().width, 20.0);
    // Ltf at -45 degrees, 45 up (the first height speaker, after the LFE): 117 cos(50 degrees).
    ASSERT_EQ(labels[7].text(), "Ltf");
    // About 75.2, while the dot below is at 117 cos(45 degrees), about 82.7, so the text is again
    // nearer the centre. The raised dot gets no seven unit offset.
    const double high = 117 * std::cos(50 * degree);
    // The 4 degree turn leads away from the front on both sides: +30 became +34 for R, and -45
    // becomes -49 here.
    EXPECT_NEAR(labels[7].box().x, 120 + high * std::sin(-49 * degree) - 10, 1e-9);
    EXPECT_NEAR(labels[7].box().y, 120 - high * std::cos(-49 * degree) - 10, 1e-9);
    // Its dot sits at its horizontal distance.
    EXPECT_NEAR(view.labels.speakerPoints()[7].x, 120 - 117 * std::cos(45 * degree) * std::sin(45 * degree), 1e-9);
    EXPECT_EQ(labels[7].font.getSize(), 10.0);
    EXPECT_EQ(labels[7].font.getType(), bv::gui::base::MontserratSemiBold);
}

TEST(DomeLabelsTests, AmbisonicFormatsShowNothing)
{
    for (const auto format : {RenderFormat::AmbisonicsFirstOrder, RenderFormat::AmbisonicsSixthOrder})
    {
        // Begins with a format that has speakers, so that setFormat has something to clear.
        DetuneLabels view(RenderFormat::M5_1);
        view.labels.setFormat(format);
        EXPECT_EQ(view.labels.speakerCount(), 0u);
        // A zero count alone wouldn't prove that nothing is painted, so the picture is sampled
        // too, at every second pixel each way.
        const auto image = bv::test::snapshotOf(view.labels);
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                ASSERT_EQ(bv::test::levelAt(image, x, y), 0) << x << ", " << y;
    }
}

TEST(DomeLabelsTests, OnlyTheChosenLayersAreDrawn)
{
    // In a 300 x 300 view C stands straight ahead, its dot 124 above the centre and its line ending
    // at the rim, 117 above.
    DomeLabels dots(RenderFormat::LCR, 117.0, {true, false, false});
    dots.setUnscaledFrame({0, 0, 300, 300});
    const auto dotImage = bv::test::snapshotOf(dots);
    EXPECT_GT(bv::test::levelAt(dotImage, 150, 150 - 124), 60);
    // This pixel is 60 above the centre, on the path of C's line, so it would be lit if lines were
    // drawn as well.
    EXPECT_EQ(bv::test::levelAt(dotImage, 150, 90), 0);

    DomeLabels lines(RenderFormat::LCR, 117.0, {false, false, true});
    lines.setUnscaledFrame({0, 0, 300, 300});
    const auto lineImage = bv::test::snapshotOf(lines);
    EXPECT_GT(bv::test::levelAt(lineImage, 150, 90), 10);
    // The line stops at y = 33, short of the dot's centre at y = 26, which therefore stays dark
    // when dots are off.
    EXPECT_EQ(bv::test::levelAt(lineImage, 150, 150 - 124), 0);
}
} // namespace
