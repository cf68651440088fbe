// Velmora.vst3's editor in the host's window on the X display, driven with the real pointer. These
// tests move the display's one pointer, so they run on their own (see the CMake file); without a
// display they skip.
#include "../EndToEndSupport.h"

#include "../../Tests/HostTestSupport.h"

#include "bv/host/EditorScript.h"
#include "bv/host/EditorSession.h"
#include "bv/host/MessagePump.h"
#include "bv/host/XDisplay.h"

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
} // namespace
} // namespace bv::host
