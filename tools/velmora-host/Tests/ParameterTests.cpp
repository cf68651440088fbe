/*
 * Checks how setting text becomes parameter values of a hosted plug-in, and which bundles are
 * refused. A setting is split at its equals sign, the name is looked up among the plug-in's
 * parameters, the value text is resolved to a normalised number from 0 to 1, and the plug-in's own
 * display text is read back to confirm it. Refusals arrive as HostError, whose kind separates
 * wrong usage from a failure to load. The parameter tests share a fixture that loads a fresh test
 * plug-in for each test, so a value set in one cannot reach another.
 */
#include "HostTestSupport.h"

#include "bv/host/HostError.h"
#include "bv/host/HostedPlugin.h"
#include "bv/host/ParameterControl.h"
#include "bv/host/ParameterSetting.h"
#include "bv/host/ProductSettings.h"

namespace bv::host
{
namespace
{
// Spaces around the name and the value are dropped, while those inside stay, as in Delay Range.
// Only the first equals sign separates, so a value may hold more of them. Text without one is
// refused instead of being taken as a name with an empty value.
TEST(ParameterSetting, SplitsAtTheFirstEqualsSign)
{
    const auto setting = ParameterSetting::parse(" Delay Range = 100 ms ");
    EXPECT_EQ(setting.name, "Delay Range");
    EXPECT_EQ(setting.value, "100 ms");
    EXPECT_EQ(ParameterSetting::parse("a=b=c").value, "b=c");
    EXPECT_THROW(ParameterSetting::parse("novalue"), HostError);
}

TEST(ParameterControl, TextsAgreeToThePrecisionThePluginShows)
{
    // The tolerance comes from the decimals shown: half a unit of the last one. Against -6.0 that
    // is 0.05, so -6.04 agrees and -6.06 does not; against 100 it is 0.5, so 100.4 agrees and
    // 100.6 does not. Case and spacing do not count and a missing unit is accepted, but a
    // different unit is not. The abc row guards against text that is no number being read as 0.
    const struct
    {
        const char* requested;
        const char* shown;
        bool agree;
    } cases[] = {{"-6 dB", "-6.0 dB", true},
                 {"-6", "-6.0 dB", true},
                 {"-6.04 dB", "-6.0 dB", true},
                 {"-6.06 dB", "-6.0 dB", false},
                 {"-6 DB", "-6.0 dB", true},
                 {"-6 ms", "-6.0 dB", false},
                 {"100.4 ms", "100 ms", true},
                 {"100.6 ms", "100 ms", false},
                 {"on", "On", true},
                 {"Off", "On", false},
                 {"abc", "0.0 dB", false},
                 {"-inf dB", "-inf dB", true},
                 {"30 %", "30%", true},
                 {"+3 dB", "3.0 dB", true},
                 {"8", "8", true},
                 {"-100 dB", "-60.0 dB", false},
                 {"-inf", "- inf dB", true},
                 {"- inf dB", "-inf dB", true},
                 {"-inf ms", "- inf dB", false},
                 {"20 cents", "20.0 C E N T S", true},
                 {"20 C E N T S", "20.0 C E N T S", true},
                 {"20 steps", "20.0 C E N T S", false}};
    for (const auto& entry : cases)
        EXPECT_EQ(ParameterControl::textsAgree(entry.requested, entry.shown), entry.agree)
            << entry.requested << " / " << entry.shown;
}

class TestPluginParameters : public testing::Test
{
protected:
    // An ASSERT that fails here makes the test framework skip the test body, so the tests can use
    // the plug-in without checking the pointer again.
    void SetUp() override
    {
        plugin = HostedPlugin::load(test::testPluginBundle(), 48000.0, 512);
        ASSERT_NE(plugin, nullptr);
    }

    juce::AudioPluginInstance& instance() { return plugin->getInstance(); }

    std::unique_ptr<HostedPlugin> plugin;
};

TEST_F(TestPluginParameters, FindsParametersByNameIdOrIndex)
{
    // find ignores case. It returns a reference to the parameter, so comparing addresses below
    // shows that name, identifier and index lead to the same object, not just to one of the same
    // name.
    auto& gain = ParameterControl::find(instance(), "gain");
    EXPECT_EQ(gain.getName(100), "Gain");
    EXPECT_EQ(&ParameterControl::find(instance(), ParameterControl::identifier(gain)), &gain);
    // The index column of info.
    auto& delay = ParameterControl::find(instance(), "Delay");
    EXPECT_EQ(&ParameterControl::find(instance(), std::to_string(delay.getParameterIndex())), &delay);
    EXPECT_EQ(&ParameterControl::find(instance(), std::to_string(gain.getParameterIndex())), &gain);
    // The three parameters have the indices 0 to 2, so 3 is the first past the end. 1.5 must be
    // refused too, not cut down to index 1.
    for (const auto* beyond : {"3", "-1", "1.5"})
        EXPECT_THROW(ParameterControl::find(instance(), beyond), HostError) << beyond;
    try
    {
        ParameterControl::find(instance(), "Volume");
        FAIL() << "found Volume";
    }
    catch (const HostError& error)
    {
        // The whole text is compared, so renaming or reordering the test plug-in's parameters
        // breaks this test.
        EXPECT_EQ(std::string(error.what()),
                  "--set: BvTestPlugin has no parameter \"Volume\" (its parameters: Gain, Delay, Bypass)");
    }
}

TEST_F(TestPluginParameters, ResolvesValuesInTheirUnitAndTheExplicitNormalisedForm)
{
    auto& gain = ParameterControl::find(instance(), "Gain");   // -60 to 12 dB, linear
    auto& delay = ParameterControl::find(instance(), "Delay"); // 0 to 100 ms in steps of 1 ms
    // For gain the normalised value is (dB + 60) / 72: -6 dB gives 54 / 72 = 0.75, and a bare 1
    // gives 61 / 72, about 0.847, not the top of the range. For delay it is ms / 100, so 25 gives
    // 0.25.
    const struct
    {
        juce::AudioProcessorParameter& parameter;
        const char* value;
        float normalised;
    } cases[] = {{gain, "-6 dB", 54.0f / 72.0f},
                 {gain, "12 dB", 1.0f},
                 {gain, "-60.0 dB", 0.0f},
                 // A bare number is in the parameter's unit, 0 and 1 included.
                 {gain, "0.5", 60.5f / 72.0f},
                 {gain, "1", 61.0f / 72.0f},
                 {gain, "0", 60.0f / 72.0f},
                 {delay, "100 ms", 1.0f},
                 {delay, "25", 0.25f},
                 {delay, "1", 0.01f},
                 {delay, " 40 ms ", 0.4f},
                 // The normalised value only when it says so.
                 {gain, "normalised:0.5", 0.5f},
                 {gain, "Normalized: 1", 1.0f},
                 {delay, "normalised:0.25", 0.25f}};
    for (const auto& entry : cases)
        EXPECT_NEAR(ParameterControl::resolve(entry.parameter, entry.value), entry.normalised, 1e-4f) << entry.value;
    // displayText goes the other way, from normalised to text: half of the gain range is -60 + 36
    // = -24 dB.
    EXPECT_EQ(ParameterControl::displayText(delay, 0.5f), "50 ms");
    EXPECT_EQ(ParameterControl::displayText(gain, 0.5f), "-24.0 dB");

    // Values out of range are refused, not clamped to the nearest end. Each message is a fragment
    // looked for in the full text, so rows can check different parts of what the error says.
    const struct
    {
        juce::AudioProcessorParameter& parameter;
        const char* value;
        const char* message;
    } refused[] = {{gain, "-100 dB", "it takes a number in its own unit from -60.0 dB to 12.0 dB"},
                   {gain, "13 dB", "\"13 dB\" is not one of its values"},
                   {gain, "13", "\"13\" is not one of its values"},
                   {gain, "loud", "or normalised:X for a normalised value X from 0 to 1"},
                   {delay, "50 s", "from 0 ms to 100 ms, with or without the unit ms"},
                   {gain, "0.5 ms", "is not one of its values"},
                   {gain, "normalised:1.5", "wants a normalised number from 0 to 1"},
                   {delay, "normalised:", "wants a normalised number from 0 to 1"},
                   {delay, "normalised:half", "wants a normalised number from 0 to 1"}};
    for (const auto& entry : refused)
    {
        try
        {
            ParameterControl::resolve(entry.parameter, entry.value);
            // ADD_FAILURE records the failure and goes on, so one accepted value does not hide the
            // rows after it.
            ADD_FAILURE() << "accepted " << entry.value;
        }
        catch (const HostError& error)
        {
            EXPECT_EQ(error.getKind(), HostError::Kind::usage);
            EXPECT_NE(std::string(error.what()).find(entry.message), std::string::npos) << error.what();
        }
    }
}

TEST_F(TestPluginParameters, ApplyingASettingChangesWhatThePluginReports)
{
    // Two steps: resolve turns the name and text into parameter values, then setParameters hands
    // them to the plug-in. The gain is read from the instance afterwards, so the text shows what
    // the plug-in holds, not what was asked for.
    ProductSettings::setParameters(instance(), ProductSettings::resolve(instance(), {{"Gain", "-6 dB"}}).parameters);
    auto& gain = ParameterControl::find(instance(), "Gain");
    EXPECT_EQ(ParameterControl::displayText(gain, gain.getValue()), "-6.0 dB");
}

TEST(HostedPlugin, RefusesWhatIsNoLoadableBundle)
{
    test::TemporaryFolder folder;
    const auto emptyBundle = folder.file("Empty.vst3");
    emptyBundle.createDirectory();
    const auto fakeBundle = folder.file("Fake.vst3");
    // This bundle has the folders of a Linux VST3 bundle and a file where the library belongs, so
    // a check of the folders alone would let it through.
    fakeBundle.getChildFile("Contents/x86_64-linux").createDirectory();
    fakeBundle.getChildFile("Contents/x86_64-linux/Fake.so").replaceWithText("not a shared library");
    const auto text = folder.file("plugin.txt");
    text.replaceWithText("x");

    const struct
    {
        juce::File bundle;
        const char* message;
    } cases[] = {{folder.file("Missing.vst3"), "no plug-in at"},
                 {text, "is not a VST3 bundle"},
                 {emptyBundle, "holds no VST3 plug-in"},
                 {fakeBundle, "holds no VST3 plug-in"}};
    for (const auto& entry : cases)
    {
        try
        {
            HostedPlugin::load(entry.bundle, 48000.0, 512);
            ADD_FAILURE() << "loaded " << entry.bundle.getFullPathName();
        }
        catch (const HostError& error)
        {
            // A bad bundle is a failure, whereas a bad parameter value, tested above, is a usage
            // error.
            EXPECT_EQ(error.getKind(), HostError::Kind::failure);
            EXPECT_NE(std::string(error.what()).find(entry.message), std::string::npos) << error.what();
        }
    }
}
} // namespace
} // namespace bv::host
