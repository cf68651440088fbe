// The settings the product keeps in its state and offers no parameter for, set by name through
// the plug-in's state chunk as velmora-host sets them: each one reads back and changes the sound.
#include "EndToEndSupport.h"

#include "../Tests/HostTestSupport.h"

#include "bv/host/ProductSettings.h"
#include "bv/host/StateSetting.h"

#include <cctype>
#include <set>

namespace bv::host
{
namespace state_setting_tests
{
namespace
{
struct StateCase
{
    std::int64_t mode;
    // Set first, in both renders.
    std::vector<ParameterSetting> before;
    // Then set for the second render only; empty for the control, which must render the same twice.
    std::vector<ParameterSetting> change;
};

// Sets the settings by name (refusing parameters) and answers what the state reads back.
ProductSettings::Outcome applyByName(PluginSession& session, const std::vector<ParameterSetting>& settings)
{
    const auto resolved = ProductSettings::resolve(session.plugin(), settings);
    EXPECT_TRUE(resolved.parameters.empty());
    ProductSettings::Request request;
    request.stateValues = resolved.state;
    const auto outcome = ProductSettings::apply(session.plugin(), session.layout(), request);
    EXPECT_TRUE(outcome.state);
    for (const auto& [setting, value] : resolved.state)
        EXPECT_EQ(setting->read(*outcome.state), value) << setting->name;
    return outcome;
}

class StateSettingRender : public testing::TestWithParam<StateCase>
{
};

TEST_P(StateSettingRender, ChangesTheRender)
{
    const auto& c = GetParam();
    constexpr double seconds = 0.4;
    const auto input = test::demoPhrase(48000.0, seconds);
    auto session = test::openSession("Stereo", c.mode);
    if (!c.before.empty())
        applyByName(*session, c.before);
    const auto first = test::render(*session, input, seconds);
    if (!c.change.empty())
        applyByName(*session, c.change);
    const auto second = test::render(*session, input, seconds);

    ASSERT_GT(test::peak(first), 0.01f);
    float difference = 0.0f;
    for (int channel = 0; channel < first.getNumChannels(); ++channel)
        for (int i = 0; i < first.getNumSamples(); ++i)
            difference = std::max(difference, std::abs(first.getSample(channel, i) - second.getSample(channel, i)));
    if (c.change.empty())
        EXPECT_EQ(difference, 0.0f);
    else
        EXPECT_GT(difference, 0.01f * test::peak(first)) << c.change.back().name << " = " << c.change.back().value;
}

std::vector<StateCase> stateCases()
{
    std::vector<StateCase> cases = {
        {test::multipitchMode, {}, {}},
        {test::basicMode, {}, {{"Ensemble", "Large"}}},
        {test::basicMode, {}, {{"add bass", "off"}}},
        {test::detuneMode, {}, {{"Voice Movement", "Clockwise"}}},
        {test::detuneMode, {}, {{"Voice Movement", "Counter-Clockwise"}}},
        {test::detuneMode, {}, {{"Grain Type", "Reverse"}}},
        {test::detuneMode, {}, {{"Grain Type", "Both"}}},
    };
    // The default preset has slots 1 and 2 on; each slot is turned on or off alone, then muted and
    // soloed with every slot on.
    std::vector<ParameterSetting> allOn;
    for (int slot = 1; slot <= 8; ++slot)
        allOn.push_back({"Slot " + std::to_string(slot) + " Enabled", "On"});
    for (int slot = 1; slot <= 8; ++slot)
    {
        const auto name = "Slot " + std::to_string(slot);
        cases.push_back({test::multipitchMode, {}, {{name + " Enabled", slot <= 2 ? "Off" : "On"}}});
        cases.push_back({test::multipitchMode, allOn, {{name + " Mute", "On"}}});
        cases.push_back({test::multipitchMode, allOn, {{name + " Solo", "1"}}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EverySetting, StateSettingRender, testing::ValuesIn(stateCases()),
                         [](const testing::TestParamInfo<StateCase>& info)
                         {
                             if (info.param.change.empty())
                                 return std::string("Control");
                             auto name = info.param.change.back().name + "_" + info.param.change.back().value;
                             for (auto& character : name)
                                 if (!std::isalnum(static_cast<unsigned char>(character)))
                                     character = '_';
                             return name;
                         });

// Every setting the state holds is one of the table's cases above.
TEST(StateSettings, TheTableCoversEverySettingAndEachReadsBackItsDefault)
{
    auto session = test::openSession("Stereo");
    const auto outcome = ProductSettings::read(session->plugin());
    ASSERT_TRUE(outcome.state);
    std::set<std::string> tested;
    for (const auto& c : stateCases())
        for (const auto& setting : c.change)
            tested.insert(StateSetting::find(setting.name)->name);
    for (const auto& setting : StateSetting::all())
    {
        EXPECT_EQ(tested.count(setting.name), 1u) << setting.name;
        EXPECT_EQ(setting.read(*outcome.state), setting.defaultValue) << setting.name;
    }
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Through the command line: the eight slots of 25 voices render, a slot's value set while the slot
// is off is named as having no effect, and a setting's value it does not have is refused.
TEST(StateSettings, TheCommandLineSetsThemAndSaysWhatHasNoEffect)
{
    test::TemporaryFolder folder;
    const auto bundle = test::velmoraBundle().getFullPathName().toStdString();
    std::vector<std::string> full = {"render",    "--plugin", bundle,  "--mode",  "multipitch",
                                     "--seconds", "0.3",      "--out", "full.wav"};
    for (int slot = 1; slot <= 8; ++slot)
        for (const auto& setting :
             {"Slot " + std::to_string(slot) + " Enabled=On", "Slot " + std::to_string(slot) + " Voices Nr.=25"})
        {
            full.push_back("--set");
            full.push_back(setting);
        }
    const auto run = test::runTool(full, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "set       Slot 8 Enabled = On\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "set       Slot 8 Voices Nr. = 25\n")) << run.out;
    EXPECT_FALSE(contains(run.out, "note")) << run.out;
    EXPECT_TRUE(folder.file("full.wav").existsAsFile());

    const auto off = test::runTool({"render", "--plugin", bundle, "--mode", "multipitch", "--seconds", "0.1", "--set",
                                    "Slot 8 Voices Nr.=25", "--set", "Slot 3 Solo=On", "--set", "Ensemble=Large",
                                    "--out", "off.wav"},
                                   folder);
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_TRUE(contains(off.out, "note      Slot 8 Voices Nr. has no effect: slot 8 is off (--set \"Slot 8 "
                                  "Enabled=On\" turns it on)\n"))
        << off.out;
    EXPECT_TRUE(contains(off.out, "note      Slot 3 Solo silences the other slots and the dry input while slot 3 "
                                  "itself is off (--set \"Slot 3 Enabled=On\" turns it on)\n"))
        << off.out;
    EXPECT_TRUE(contains(off.out, "note      Ensemble has no effect in Multipitch mode (it is heard in Basic)"))
        << off.out;

    const auto refused =
        test::runTool({"render", "--plugin", bundle, "--set", "Grain Type=Sideways", "--out", "none.wav"}, folder);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(contains(refused.err, "\"Sideways\" is not one of its values (it takes Regular, Reverse or Both)"))
        << refused.err;
    const auto unknown =
        test::runTool({"render", "--plugin", bundle, "--set", "Grain Shape=Reverse", "--out", "none.wav"}, folder);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(contains(unknown.err, "nor is it one of the settings kept in its state (Ensemble, Add Bass, Voice "
                                      "Movement, Grain Type, Slot N Enabled"))
        << unknown.err;
    EXPECT_FALSE(folder.file("none.wav").exists());
}
} // namespace
} // namespace state_setting_tests
} // namespace bv::host
