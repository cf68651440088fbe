// Velmora.vst3's editor in the host's window on the X display, driven with the real pointer. These
// tests move the display's one pointer, so they run on their own (see the CMake file); without a
// display they skip.
#include "../EndToEndSupport.h"

#include "../../Tests/HostTestSupport.h"

#include "bv/host/AudioFiles.h"
#include "bv/host/EditorScript.h"
#include "bv/host/EditorSession.h"
#include "bv/host/MessagePump.h"
#include "bv/host/XDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace bv::host
{
namespace
{
// The product editor's size at zoom 1.0, and its background colour, which lies under (400, 300).
constexpr int baseWidth = 800;
constexpr int baseHeight = 556;
const juce::Point<int> backgroundPoint(400, 300);
const juce::Colour background(37, 37, 43);

bool hasDisplay()
{
    const auto* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

bool isNear(juce::Colour colour, juce::Colour wanted, int tolerance = 3)
{
    return std::abs(colour.getRed() - wanted.getRed()) <= tolerance &&
           std::abs(colour.getGreen() - wanted.getGreen()) <= tolerance &&
           std::abs(colour.getBlue() - wanted.getBlue()) <= tolerance;
}

// Whether the picture is the product's editor rather than the framework's generic parameter list:
// the product's background where the generic editor has its sliders.
bool showsProductEditor(const juce::Image& picture)
{
    return picture.getWidth() > backgroundPoint.x && picture.getHeight() > backgroundPoint.y &&
           isNear(picture.getPixelAt(backgroundPoint.x, backgroundPoint.y), background);
}

int distinctColours(const juce::Image& picture)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < picture.getHeight(); y += 2)
        for (int x = 0; x < picture.getWidth(); x += 2)
            colours.insert(picture.getPixelAt(x, y).getARGB());
    return static_cast<int>(colours.size());
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The tool as a user runs it: the editor opens, says its size and writes its picture.
TEST(EditorTool, OpensTheEditorAndWritesItsScreenshot)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is not set)";
    test::TemporaryFolder folder;
    const auto run = test::runTool({"editor", "--plugin", test::velmoraBundle().getFullPathName().toStdString(),
                                    "--actions", "size; screenshot shots/editor.png"},
                                   folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(contains(run.out, "plug-in   Velmora ")) << run.out;

    int width = 0, height = 0;
    const auto sizeLine = run.out.find("\nsize      ");
    ASSERT_NE(sizeLine, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + sizeLine, "\nsize      %dx%d", &width, &height), 2) << run.out;

    const auto file = folder.file("shots/editor.png");
    EXPECT_TRUE(contains(run.out, "screenshot " + file.getFullPathName().toStdString() + " (")) << run.out;
    const auto picture = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(picture.isValid()) << "no PNG at " << file.getFullPathName();
    EXPECT_EQ(picture.getWidth(), width);
    EXPECT_EQ(picture.getHeight(), height);
    // Drawn, not an empty window: a blank or black area has one colour.
    EXPECT_GT(distinctColours(picture), 16);
    EXPECT_EQ(width, baseWidth);
    EXPECT_EQ(height, baseHeight);
    EXPECT_TRUE(showsProductEditor(picture)) << "the pixel at (400, 300) is not the background";
}

// Zoomed to 200 % from its menu on a 1920x1080 display (the editor keeps within the screen, so it
// takes the largest zoom that fits there), the editor moves to stay on the screen: its picture is
// written, and an action's point in editor pixels at 100 % zoom lands on the control there, the
// Output knob, whose drag upwards the host sees.
TEST(EditorTool, AZoomedEditorStaysOnTheScreenAndTakesPointsAtOneHundredPercent)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is not set)";
    test::TemporaryFolder folder;
    const auto run = test::runTool(
        {"editor", "--plugin", test::velmoraBundle().getFullPathName().toStdString(), "--actions",
         "click 63 15; wait 500; click 58 124; wait 1000; size; screenshot zoomed.png; drag 725 452 725 402 8; "
         "print-parameters"},
        folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int width = 0, height = 0, percent = 0;
    const auto sizeLine = run.out.find("\nsize      ");
    ASSERT_NE(sizeLine, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + sizeLine, "\nsize      %dx%d at %d %% zoom", &width, &height, &percent), 3)
        << run.out;
    EXPECT_GT(percent, 100);
    EXPECT_NEAR(width, baseWidth * percent / 100, 2);
    const auto picture = juce::ImageFileFormat::loadFrom(folder.file("zoomed.png"));
    EXPECT_EQ(picture.getWidth(), width);
    EXPECT_EQ(picture.getHeight(), height);
    const auto output = run.out.find("\n  0      Output ");
    ASSERT_NE(output, std::string::npos) << run.out;
    EXPECT_FALSE(contains(run.out.substr(output, run.out.find('\n', output + 1) - output), " 0.0 dB")) << run.out;
}

std::vector<float> parameterValues(juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : plugin.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

EditorAction action(const std::string& text)
{
    return EditorScript::parseAction(text);
}

// The Detune page's XY pad as a user works it: the mode button, then the pad's handle dragged up
// and to the right, which the host must see as Detune (x) and Voices Nr. (y) rising and nothing else
// of the first ten parameters moving.
TEST(EditorScenario, TheDetunePadMovesDetuneAndVoicesInTheHost)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is not set)";
    // Opened in Basic mode, so that the click is what brings the Detune page.
    const auto session = test::openSession("Stereo", test::basicMode);
    auto& plugin = session->plugin();
    XDisplay display;
    EditorSession editor(plugin, display);
    std::ostringstream out;
    if (!showsProductEditor(editor.screenshot()))
        GTEST_SKIP() << "the plug-in shows the framework's generic editor, not the product's";

    // The Detune mode button: the hit area (355, 45, 90, 45).
    editor.perform(action("click 400 67"), out);
    MessagePump::runFor(200);
    ASSERT_EQ(ProductSettings::read(plugin).mode, test::detuneMode);

    // The pad (42, 300, 180, 180) is inset by its handle's 7.2-pixel radius: x from left to right,
    // y from bottom to top, over 165.6 pixels each.
    constexpr double inset = 7.2, travel = 165.6;
    constexpr int detune = 3, voices = 4;
    const auto before = parameterValues(plugin);
    const auto handleX = juce::roundToInt(42 + inset + before[detune] * travel);
    const auto handleY = juce::roundToInt(300 + inset + (1.0 - before[voices]) * travel);
    constexpr int dragPixels = 40;
    // Room for the whole drag on the pad, so that neither value is held at its end.
    ASSERT_LT(before[detune] + dragPixels / travel, 1.0);
    ASSERT_LT(before[voices] + dragPixels / travel, 1.0);
    editor.perform(action("drag " + std::to_string(handleX) + " " + std::to_string(handleY) + " " +
                          std::to_string(handleX + dragPixels) + " " + std::to_string(handleY - dragPixels) + " 8"),
                   out);
    MessagePump::runFor(200);
    const auto after = parameterValues(plugin);

    // 40 pixels of the pad's travel, within two of the discrete voice steps and a pixel's rounding.
    EXPECT_NEAR(after[detune] - before[detune], dragPixels / travel, 0.03);
    EXPECT_NEAR(after[voices] - before[voices], dragPixels / travel, 0.03);
    for (int index = 0; index < 10; ++index)
    {
        if (index == detune || index == voices)
            continue;
        EXPECT_EQ(after[static_cast<std::size_t>(index)], before[static_cast<std::size_t>(index)])
            << plugin.getParameters()[index]->getName(100);
    }

    test::TemporaryFolder folder;
    const auto file = folder.file("detune-pad.png");
    editor.perform(action("screenshot " + file.getFullPathName().toStdString()), out);
    const auto picture = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.getWidth(), baseWidth);
    EXPECT_EQ(picture.getHeight(), baseHeight);
}
// Pixels of the output meter's bars (stereo: two bars of 16 pixels from x = 701, under the clip
// indicators from y = 130, 240 high) in a lit segment's colour: blue, greens and yellow are all
// bright and coloured, unlike the unlit segments' near black and the grey tick marks.
int litMeterPixels(const juce::Image& picture)
{
    int lit = 0;
    for (int y = 136; y < 370; ++y)
        for (int x = 701; x < 734; ++x)
        {
            const auto colour = picture.getPixelAt(x, y);
            const auto brightest = std::max({colour.getRed(), colour.getGreen(), colour.getBlue()});
            const auto darkest = std::min({colour.getRed(), colour.getGreen(), colour.getBlue()});
            if (colour.getGreen() > 120 && brightest - darkest > 50)
                ++lit;
        }
    return lit;
}

// The cells of an 8-pixel grid over the Detune page's dome (237 pixels wide from (282, 272)) that
// hold a voice's dot, a near-white pixel, farther than 20 pixels from the dome's centre.
int voiceCellsAwayFromTheCentre(const juce::Image& picture)
{
    const juce::Point<float> centre(282.0f + 237.0f / 2.0f, 272.0f + 237.0f / 2.0f);
    std::set<std::pair<int, int>> cells;
    for (int y = 272; y < 272 + 237; ++y)
        for (int x = 282; x < 282 + 237; ++x)
        {
            const auto colour = picture.getPixelAt(x, y);
            if (std::min({colour.getRed(), colour.getGreen(), colour.getBlue()}) > 170 &&
                centre.getDistanceFrom({static_cast<float>(x), static_cast<float>(y)}) > 20.0f)
                cells.insert({x / 8, y / 8});
        }
    return static_cast<int>(cells.size());
}

// The editor with audio playing through the plug-in as in a DAW: a loud signal lights the output
// meter and spreads the Detune voices over the dome; once the audio stops and the meter has had its
// release, the meter is dark again.
TEST(EditorTool, AudioPlayingLightsTheMeterAndSpreadsTheVoices)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is not set)";
    test::TemporaryFolder folder;
    // A loud, steady chord: three sines at -3 dBFS together.
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> loud(1, static_cast<int>(2 * rate));
    for (int i = 0; i < loud.getNumSamples(); ++i)
    {
        const auto t = i / rate;
        loud.setSample(0, i,
                       static_cast<float>(0.7 / 3.0 *
                                          (std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t) +
                                           std::sin(2.0 * juce::MathConstants<double>::pi * 330.0 * t) +
                                           std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * t))));
    }
    AudioFiles::writeFloatWav(folder.file("loud.wav"), loud, rate, AudioFiles::plainChannels(1));

    const juce::File shots(VELMORA_SCREENSHOT_FOLDER);
    shots.createDirectory();
    const auto playing = shots.getChildFile("editor-playing.png");
    const auto stopped = shots.getChildFile("editor-stopped.png");
    const auto run = test::runTool({"editor", "--plugin", test::velmoraBundle().getFullPathName().toStdString(),
                                    "--mode", "detune", "--output-format", "Stereo", "--play", "loud.wav", "--actions",
                                    "wait 2000; screenshot " + playing.getFullPathName().toStdString() +
                                        "; stop; wait 4000; screenshot " + stopped.getFullPathName().toStdString()},
                                   folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "playing   ")) << run.out;
    EXPECT_TRUE(contains(run.out, "stopped   ")) << run.out;

    const auto withAudio = juce::ImageFileFormat::loadFrom(playing);
    const auto afterAudio = juce::ImageFileFormat::loadFrom(stopped);
    ASSERT_TRUE(withAudio.isValid() && afterAudio.isValid());
    // The Detune page's background lies left of the dome's title, where the generic editor has sliders.
    if (!isNear(withAudio.getPixelAt(250, 240), background))
        GTEST_SKIP() << "the plug-in shows the framework's generic editor, not the product's";
    // About -3 dBFS in the voices and the dry input lights most of a 73-segment bar.
    EXPECT_GT(litMeterPixels(withAudio), 2000);
    EXPECT_GE(voiceCellsAwayFromTheCentre(withAudio), 3);
    EXPECT_EQ(litMeterPixels(afterAudio), 0);
}
} // namespace
} // namespace bv::host
