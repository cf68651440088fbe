// velmora-host as the demo runs it, on the bundle this build produced: each output family in one of
// the modes, with what the tool prints about it.
#include "EndToEndSupport.h"

#include "../Tests/HostTestSupport.h"

namespace bv::host
{
namespace
{
struct FamilyCase
{
    const char* format;
    const char* mode;
    const char* modeName;
    int channels;
    // A row of the levels table that must be there, and one that must not.
    const char* levelRow;
    const char* absentRow;
};

class ToolRender : public testing::TestWithParam<FamilyCase>
{
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_P(ToolRender, PrintsTheFormatsItRenderedAndWritesTheirChannels)
{
    const auto& c = GetParam();
    test::TemporaryFolder folder;
    const auto run = test::runTool({"render", "--plugin", test::velmoraBundle().getFullPathName().toStdString(),
                                    "--mode", c.mode, "--output-format", c.format, "--seconds", "0.5", "--out",
                                    "family.wav"},
                                   folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, std::string("formats   Mono to ") + c.format + ", mode " + c.modeName)) << run.out;
    EXPECT_TRUE(contains(run.out, c.levelRow)) << run.out;
    EXPECT_FALSE(contains(run.out, c.absentRow)) << run.out;
    const auto wav = test::readWav(folder.file("family.wav"));
    EXPECT_EQ(wav.samples.getNumChannels(), c.channels);
    EXPECT_EQ(wav.samples.getNumSamples(), 24000);
}

INSTANTIATE_TEST_SUITE_P(
    Families, ToolRender,
    testing::Values(FamilyCase{"Stereo", "basic", "Basic", 2, "  R  ", "-inf"},
                    FamilyCase{"Binaural", "detune", "Detune", 2, "  R  ", "-inf"},
                    // Voices and input stay off the LFE; the W channel carries the whole field.
                    FamilyCase{"7.1.4", "multipitch", "Multipitch", 12, "  Lfe      -inf       -inf", "  C        -inf"},
                    FamilyCase{"3rd Order Ambisonics", "detune", "Detune", 16, "  ACN15", "  ACN0     -inf"}),
    [](const testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.mode) + std::to_string(info.index); });

// A format the plug-in cannot take on any layout here: one line, no file.
TEST(ToolRender, RefusesFifthOrderAmbisonicsInOneLine)
{
    test::TemporaryFolder folder;
    const auto run = test::runTool({"render", "--plugin", test::velmoraBundle().getFullPathName().toStdString(),
                                    "--output-format", "5th Order Ambisonics", "--out", "none.wav"},
                                   folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errorLines().size(), 1u) << run.err;
    EXPECT_FALSE(folder.file("none.wav").exists());
}
} // namespace
} // namespace bv::host
