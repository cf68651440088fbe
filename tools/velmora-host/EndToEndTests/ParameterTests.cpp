// The parameters as a host lists them: 34 of the product and the smooth bypass, each with its name,
// its default and the VST3 id that automation is stored under.
#include "EndToEndSupport.h"

#include "bv/host/HostError.h"
#include "bv/host/HostedPlugin.h"

namespace bv::host
{
namespace
{
struct ExpectedParameter
{
    const char* name;
    const char* defaultText;
    const char* id;
};

// The defaults of the product's parameter table, in the host's text (detune 0.2 steps is 20 cents).
// The ids are the hashes of the parameters' own names that the framework's VST3 layer hands hosts.
constexpr ExpectedParameter expectedParameters[] = {
    {"Output", "0.0 dB", "3165055"},
    {"Input", "0.0 dB", "1386281684"},
    {"Voices", "0.0 dB", "837158781"},
    {"Detune", "20.0 C E N T S", "812278777"},
    {"Voices Nr.", "8", "268527554"},
    {"Delay Range", "100 ms", "95467907"},
    {"Grain Size", "200 ms", "535555397"},
    {"Dynamic Range", "6.0 dB", "844534077"},
    {"Position Divergence", "30.0 %", "1165069042"},
    {"Voice Speed", "45.0 deg/s", "283318010"},
    {"Slot 1 Pitch", "0", "368441844"},
    {"Slot 1 Voices Nr.", "1", "1182582646"},
    {"Slot 1 Gain", "0.0 dB", "861374182"},
    {"Slot 2 Pitch", "0", "1255945525"},
    {"Slot 2 Voices Nr.", "1", "889179639"},
    {"Slot 2 Gain", "0.0 dB", "456700869"},
    {"Slot 3 Pitch", "0", "2143449206"},
    {"Slot 3 Voices Nr.", "1", "595776632"},
    {"Slot 3 Gain", "0.0 dB", "52027556"},
    {"Slot 4 Pitch", "0", "883469239"},
    {"Slot 4 Voices Nr.", "1", "302373625"},
    {"Slot 4 Gain", "0.0 dB", "1794837891"},
    {"Slot 5 Pitch", "0", "1770972920"},
    {"Slot 5 Voices Nr.", "1", "8970618"},
    {"Slot 5 Gain", "0.0 dB", "1390164578"},
    {"Slot 6 Pitch", "0", "510992953"},
    {"Slot 6 Voices Nr.", "1", "1863051259"},
    {"Slot 6 Gain", "0.0 dB", "985491265"},
    {"Slot 7 Pitch", "0", "1398496634"},
    {"Slot 7 Voices Nr.", "1", "1569648252"},
    {"Slot 7 Gain", "0.0 dB", "580817952"},
    {"Slot 8 Pitch", "0", "138516667"},
    {"Slot 8 Voices Nr.", "1", "1276245245"},
    {"Slot 8 Gain", "0.0 dB", "176144639"},
    {"Smooth Bypass", "Off", "446432426"},
};

TEST(Parameters, ThirtyFiveWithTheirNamesDefaultsAndIds)
{
    const auto hosted = HostedPlugin::load(test::velmoraBundle(), 48000.0, 512);
    auto& plugin = hosted->getInstance();
    const auto& parameters = plugin.getParameters();
    ASSERT_EQ(parameters.size(), static_cast<int>(std::size(expectedParameters)));
    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        const auto& parameter = *parameters[index];
        EXPECT_EQ(parameter.getName(1024), expected.name) << index;
        EXPECT_EQ(ParameterControl::displayText(parameter, parameter.getDefaultValue()), expected.defaultText)
            << expected.name;
        EXPECT_EQ(ParameterControl::identifier(parameter), expected.id) << expected.name;
        // VST3 has no meta flag: every parameter, Grain Size too, is an ordinary automatable one there.
        EXPECT_TRUE(parameter.isAutomatable()) << expected.name;
    }
    ASSERT_NE(plugin.getBypassParameter(), nullptr);
    EXPECT_EQ(plugin.getBypassParameter()->getName(1024), "Smooth Bypass");
}

// A value set through the host reaches the plug-in and comes back in the host's text; the edges of
// the ranges are the table's. What a user types on the command line is in each parameter's own
// unit, with or without the unit written: a bare number is never a normalised value.
TEST(Parameters, ValuesSetByTheirTextReadBackAndOthersAreRefused)
{
    const auto hosted = HostedPlugin::load(test::velmoraBundle(), 48000.0, 512);
    auto& plugin = hosted->getInstance();
    // The shown text of an accepted value, or a part of the message that refuses it.
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected;
    };
    for (const auto& c :
         {Case{"Output", "-6 dB", "-6.0 dB"}, Case{"Voices Nr.", "40", "40"}, Case{"Delay Range", "1000 ms", "1000 ms"},
          Case{"Grain Size", "200 ms", "200 ms"}, Case{"Detune", "3.00 S T E P S", "3.00 S T E P S"},
          Case{"Slot 4 Pitch", "-24", "-24"}, Case{"Slot 8 Voices Nr.", "25", "25"}, Case{"Smooth Bypass", "On", "On"},
          Case{"Voices Nr.", "1", "1"}, Case{"Slot 1 Voices Nr.", "1", "1"}, Case{"Voices Nr.", "0", "0"},
          Case{"Voices Nr.", "100", "100"}, Case{"Detune", "20", "20.0 C E N T S"},
          Case{"Detune", "35 cents", "35.0 C E N T S"}, Case{"Detune", "2.5 steps", "2.50 S T E P S"},
          // Either unit anywhere in the range, whichever the plug-in shows the result in.
          Case{"Detune", "100", "1.00 S T E P S"}, Case{"Detune", "150", "1.50 S T E P S"},
          Case{"Detune", "1200 cents", "12.00 S T E P S"}, Case{"Detune", "99.95", "100.0 C E N T S"},
          Case{"Detune", "0.5 steps", "50.0 C E N T S"}, Case{"Detune", "0.999 S T E P S", "99.9 C E N T S"},
          Case{"Delay Range", "250 ms", "250 ms"}, Case{"Delay Range", "250", "250 ms"},
          Case{"Grain Size", "650 ms", "650 ms"}, Case{"Output", "-inf dB", "- inf dB"},
          Case{"Output", "-inf", "- inf dB"}, Case{"Output", "- inf dB", "- inf dB"}, Case{"Output", "-6", "-6.0 dB"},
          Case{"Output", "-150 dB", "- inf dB"}, Case{"Slot 2 Pitch", "-12", "-12"}, Case{"Slot 2 Pitch", "+7", "7"},
          Case{"Position Divergence", "50 %", "50.0 %"}, Case{"Voice Speed", "90 deg/s", "90.0 deg/s"},
          Case{"Dynamic Range", "12", "12.0 dB"}, Case{"Output", "normalised:1", "12.0 dB"},
          Case{"voices nr.", "normalised:0.5", "50"}})
        EXPECT_EQ(test::setParameter(plugin, {c.name, c.text}), c.expected) << c.name << " = " << c.text;

    // A value out of a parameter's range, in another unit or no value at all, and a name the
    // plug-in does not have, are refused with what the parameter takes (or the names there are).
    for (const auto& c :
         {Case{"Voices Nr.", "150", "it takes a number in its own unit from 0 to 100"},
          Case{"Voices Nr.", "-1", "from 0 to 100"}, Case{"Slot 1 Pitch", "-30", "from -24 to 24"},
          Case{"Output", "13 dB", "from - inf dB to 12.0 dB"},
          Case{"Delay Range", "250 s", "\"250 s\" is not one of its values"},
          Case{"Delay Range", "2000 ms", "from 0 ms to 1000 ms"},
          Case{"Detune", "loud", "from 0.0 cents to 12.00 steps"},
          Case{"Detune", "20 steps", "is not one of its values"},
          Case{"Detune", "1201",
               "in cents or steps anywhere in that range, with or without the unit; it shows "
               "cents up to 100.0 cents and steps from 1.00 steps, and a bare number "
               "is in cents;"},
          Case{"Detune", "12.01 steps", "from 0.0 cents to 12.00 steps"},
          Case{"Detune", "1e2", "is not one of its values"}, Case{"Detune", "5 furlongs", "is not one of its values"},
          Case{"Grain Size", "100 ms", "from 200 ms to 1000 ms"},
          Case{"Output", "normalised:2", "wants a normalised number from 0 to 1"},
          Case{"Voices Number", "1", "has no parameter \"Voices Number\" (its parameters: Output, "},
          Case{"Slot 9 Pitch", "0", "Slot 8 Gain, Smooth Bypass)"}})
    {
        try
        {
            test::setParameter(plugin, {c.name, c.text});
            ADD_FAILURE() << "accepted " << c.name << " = " << c.text;
        }
        catch (const HostError& error)
        {
            EXPECT_EQ(error.getKind(), HostError::Kind::usage);
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
        }
    }
}
} // namespace
} // namespace bv::host
