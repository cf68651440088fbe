/*
 * Turns a preset into keyed entries of a node and back, and supplies its default values. Reading
 * runs through deserialize, which hands the product's keys to helpers that check them against the
 * limits of the parameter table. A failure is recorded as the node's error flag, the one state the
 * helpers share, and the caller has to look at it afterwards. fromHostState does so and drops the
 * whole preset, while the constructor from bytes keeps whatever was read. Short slot lists are
 * filled up from a default-constructed preset.
 */
#include "bv/velmora/plugin/VelmoraPreset.h"

#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializationContext.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/velmora/plugin/ParameterTable.h"

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

namespace bv::velmora::plugin
{
namespace
{
using bv::plugin::audio::render::RenderFormat;
using core::io::SerializedEntry;
using core::io::SerializedNode;

// Grain size and delay are stored in seconds but their table rows are in milliseconds, so table
// limits and defaults are divided by this: 200 in the table is 0.2 in the preset.
constexpr double millisecondsPerSecond = 1000.0;

// The largest encoded list a slot list may have: one 8-byte element per slot.
constexpr std::uint64_t largestSlotListBytes = VelmoraPreset::slotCount * 8;

// The range pointer is dereferenced untested, so each id used here needs a table row with a range.
const bv::plugin::parameter::ParameterRange& rangeOf(ParameterId id)
{
    return *parameterRow(id).range;
}

double defaultOf(ParameterId id)
{
    return rangeOf(id).defaultValue;
}

// The member initialisers as one shared constant, built on the first call; the language makes that
// initialisation thread-safe. These are not the table defaults that resetToDefaults reads.
const VelmoraPreset& constructionValues()
{
    static const VelmoraPreset values;
    return values;
}

// Accepts every integer from 0 to largestValue, so the enumerators must run from 0 without gaps,
// and adding one at the end means raising the bound passed in deserialize. The cast happens only
// after the check, so the destination never holds a number outside that span.
template <typename Enum>
void readEnum(SerializedNode& node, Enum& destination, std::string_view key, std::int64_t largestValue)
{
    static_assert(std::is_enum_v<Enum>);
    auto value = static_cast<std::int64_t>(destination);
    if (VelmoraPreset::readBoundedValue(node, value, key, 0, largestValue))
        destination = static_cast<Enum>(value);
}

// A pad choice: absent, or one of the parameter rows. Any other number drives nothing, so it reads as
// no choice rather than costing the rest of the preset.
void readPadChoice(SerializedNode& node, std::optional<int64_t>& destination, std::string_view key)
{
    if (node.hasError())
        return;
    // Read into a local first, so a failed read leaves the choice already in the destination. A
    // successful read of an empty choice does replace it.
    std::optional<int64_t> value;
    core::io::readOptional(node, value, key);
    if (node.hasError())
        return;
    // parameterCount itself is already out of range. Both -1 and parameterCount end as no choice,
    // without setting the node's error, so the keys that follow are still read.
    if (value && (*value < 0 || *value >= parameterCount))
        value.reset();
    destination = value;
}

// A flag list of at most eight entries; a shorter one is completed with the construction values.
void readSlotFlags(SerializedNode& node, VelmoraPreset::SlotValues<bool>& destination,
                   const VelmoraPreset::SlotValues<bool>& completion, std::string_view key)
{
    if (node.hasError())
        return;
    // The count has its own entry, such as "slot_mutes.size", and is checked before the list is
    // read, so an oversized count fails here and never reaches readBoolVector.
    std::uint64_t count = 0;
    if (!core::io::readValue(node, count, std::string(key) + ".size"))
        return;
    if (count > VelmoraPreset::slotCount)
    {
        node.setError();
        return;
    }
    std::vector<bool> flags;
    core::io::readBoolVector(node, flags, key);
    if (node.hasError())
        return;
    // Works on a copy that starts as the completion. With the construction enablements, a stored
    // list holding only false gives false, true, then six times false. The loop is bounded by both
    // sizes because the list comes from a separate read.
    auto result = completion;
    for (std::size_t slot = 0; slot < flags.size() && slot < result.size(); ++slot)
        result[slot] = flags[slot];
    destination = result;
}

// The first match wins when a key occurs twice. The pointer refers to an entry of the node, so it
// is only good while the node lives.
const SerializedEntry* findFirstEntry(const SerializedNode& node, std::string_view key)
{
    for (const auto& entry : node.getEntries())
        if (entry.matches(key, 0))
            return &entry;
    return nullptr;
}

// A list of 8-byte numbers (its entry taken whatever the node's error flag says), at most eight of
// them, each finite and inside [minimum, maximum]; a shorter one is completed with the construction
// values. A remainder of fewer than eight bytes is ignored.
template <typename Element>
void readSlotNumbers(SerializedNode& node, VelmoraPreset::SlotValues<Element>& destination,
                     const VelmoraPreset::SlotValues<Element>& completion, std::string_view key, double minimum,
                     double maximum)
{
    static_assert(sizeof(Element) == 8);
    // A missing entry is an error, whereas an entry that is present but short is not. The size
    // limit of 64 bytes also keeps the count below at eight or less, which is what keeps
    // result[slot] in bounds.
    const SerializedEntry* entry = findFirstEntry(node, key);
    if (entry == nullptr || entry->getDataSize() > largestSlotListBytes)
    {
        node.setError();
        return;
    }
    auto result = completion;
    // Whole elements only: 20 bytes give two numbers and leave four bytes unread, and an empty
    // entry gives none, so the completion is taken unchanged.
    const std::size_t count = static_cast<std::size_t>(entry->getDataSize() / 8);
    for (std::size_t slot = 0; slot < count; ++slot)
    {
        Element value{};
        // Copied bytewise because the entry's data need not be aligned for the element type.
        std::memcpy(&value, entry->getData().data() + slot * 8, 8);
        const auto asDouble = static_cast<double>(value);
        // NaN compares false with both limits and would pass them, hence the separate finite test.
        if (!std::isfinite(asDouble) || asDouble < minimum || asDouble > maximum)
        {
            node.setError();
            return;
        }
        result[slot] = value;
    }
    // Assigned only once every element has passed, so a bad fifth number does not leave the first
    // four behind.
    destination = result;
}

template <typename Element>
void writeSlotNumbers(SerializedNode& node, const VelmoraPreset::SlotValues<Element>& values, std::string_view key)
{
    // All eight slots are written, 64 bytes in total, exactly the largest size readSlotNumbers
    // accepts.
    core::io::writeRawVector(node, std::vector<Element>(values.begin(), values.end()), key);
}

void writeSlotFlags(SerializedNode& node, const VelmoraPreset::SlotValues<bool>& values, std::string_view key)
{
    // std::vector<bool> is not a contiguous array of bool, so flags need a writer of their own
    // instead of the raw one.
    core::io::writeBoolVector(node, std::vector<bool>(values.begin(), values.end()), key);
}
} // namespace

VelmoraPreset::VelmoraPreset(const std::vector<std::uint8_t>& bytes)
{
    // Inside a constructor the call to deserialize resolves to this class's version, even when a
    // derived object is being built.
    const SerializedNode root = SerializedNode::fromByteVector(bytes);
    if (auto child = root.readChild(childKey, 0))
        deserialize(core::io::SerializationContext(), *child);
}

std::optional<VelmoraPreset> VelmoraPreset::fromHostState(const std::vector<std::uint8_t>& bytes)
{
    const SerializedNode root = SerializedNode::fromByteVector(bytes);
    if (root.hasError())
        return std::nullopt;
    auto child = root.readChild(childKey, 0);
    if (child == nullptr || child->hasError())
        return std::nullopt;
    // Filled locally, so a failure part of the way through discards the half-read preset instead
    // of handing it out.
    VelmoraPreset preset;
    preset.deserialize(core::io::SerializationContext(), *child);
    // deserialize returns nothing; the child's error flag is the only sign that a key failed.
    if (child->hasError())
        return std::nullopt;
    return preset;
}

void VelmoraPreset::serialize(const core::io::SerializationContext& context, SerializedNode& node) const
{
    Preset::serialize(context, node);
    node.setVersion(formatVersion);

    // Enums are stored as their integer values, so reordering the enumerators would change the
    // meaning of states already saved. The keys here must match those in deserialize.
    writeEnumValue(node, static_cast<std::int64_t>(pluginMode), "plugin_mode");
    writeEnumValue(node, static_cast<std::int64_t>(ensemble), "ensemble");
    core::io::writeValue(node, addBass, "add_bass");
    core::io::writeValue(node, inputGain, "input_gain");
    core::io::writeValue(node, voicesGain, "voices_gain");
    core::io::writeValue(node, detune, "detune");
    core::io::writeValue(node, grainSize, "grain_size");
    core::io::writeValue(node, delay, "delay");
    core::io::writeValue(node, dynamicRange, "dynamic_range");
    core::io::writeValue(node, voiceSpeed, "voice_speed");
    core::io::writeValue(node, voicesDivergence, "voices_divergence");
    core::io::writeValue(node, voiceCount, "voice_count");
    core::io::writeOptional(node, detunePadXParam, "detune_pad_x_param");
    core::io::writeOptional(node, detunePadYParam, "detune_pad_y_param");
    core::io::writeOptional(node, multipitchPadXParam, "multipitch_pad_x_param");
    core::io::writeOptional(node, multipitchPadYParam, "multipitch_pad_y_param");
    writeEnumValue(node, static_cast<std::int64_t>(voiceMovement), "voice_movement");
    writeEnumValue(node, static_cast<std::int64_t>(grainType), "grain_type");
    core::io::writeValue(node, fixDelay, "fix_delay");
    writeSlotFlags(node, slotEnablements, "slot_enablements");
    writeSlotFlags(node, slotMutes, "slot_mutes");
    writeSlotFlags(node, slotSolos, "slot_solos");
    writeSlotNumbers(node, slotVoiceCounts, "slot_voice_counts");
    writeSlotNumbers(node, slotDetunes, "slot_detunes");
    writeSlotNumbers(node, slotGains, "slot_gains");
}

// Members are overwritten in place as their keys pass, so after a failure the object mixes read
// and earlier values. Callers that need all or nothing must test the node's error and drop the
// object.
void VelmoraPreset::deserialize(const core::io::SerializationContext& context, SerializedNode& node)
{
    Preset::deserialize(context, node);

    const auto seconds = [](ParameterId id, bool maximum)
    { return (maximum ? rangeOf(id).maximum : rangeOf(id).minimum) / millisecondsPerSecond; };
    const auto readParameter = [&node](double& destination, std::string_view key, ParameterId id)
    { readBoundedValue(node, destination, key, rangeOf(id).minimum, rangeOf(id).maximum); };

    readEnum(node, pluginMode, "plugin_mode", static_cast<std::int64_t>(audio::PluginMode::Multipitch));
    readEnum(node, ensemble, "ensemble", static_cast<std::int64_t>(audio::EnsembleSize::Large));
    core::io::readValue(node, addBass, "add_bass");
    readParameter(inputGain, "input_gain", ParameterId::input_gain);
    readParameter(voicesGain, "voices_gain", ParameterId::voices_gain);
    readParameter(detune, "detune", ParameterId::detune);
    readBoundedValue(node, grainSize, "grain_size", seconds(ParameterId::grain_size, false),
                     seconds(ParameterId::grain_size, true));
    readBoundedValue(node, delay, "delay", seconds(ParameterId::delay, false), seconds(ParameterId::delay, true));
    readParameter(dynamicRange, "dynamic_range", ParameterId::dynamic_range);
    readParameter(voiceSpeed, "voice_speed", ParameterId::voice_speed);
    readParameter(voicesDivergence, "voices_divergence", ParameterId::voices_divergence);
    readBoundedValue(node, voiceCount, "voice_count",
                     static_cast<std::int64_t>(rangeOf(ParameterId::voice_count).minimum),
                     static_cast<std::int64_t>(rangeOf(ParameterId::voice_count).maximum));
    readPadChoice(node, detunePadXParam, "detune_pad_x_param");
    readPadChoice(node, detunePadYParam, "detune_pad_y_param");
    readPadChoice(node, multipitchPadXParam, "multipitch_pad_x_param");
    readPadChoice(node, multipitchPadYParam, "multipitch_pad_y_param");
    readEnum(node, voiceMovement, "voice_movement", static_cast<std::int64_t>(audio::VoiceMovement::CounterClockwise));
    readEnum(node, grainType, "grain_type", static_cast<std::int64_t>(audio::GrainType::Both));
    core::io::readValue(node, fixDelay, "fix_delay");

    // Lists are completed from the construction values rather than from this object, so the result
    // does not depend on what it held before.
    const VelmoraPreset& initial = constructionValues();
    readSlotFlags(node, slotEnablements, initial.slotEnablements, "slot_enablements");
    readSlotFlags(node, slotMutes, initial.slotMutes, "slot_mutes");
    readSlotFlags(node, slotSolos, initial.slotSolos, "slot_solos");
    // Unlike readSlotFlags, readSlotNumbers does not stop at an earlier error, so the test is made
    // here. The range of slot 1 serves for all eight slots.
    if (!node.hasError())
        readSlotNumbers(node, slotVoiceCounts, initial.slotVoiceCounts, "slot_voice_counts",
                        rangeOf(ParameterId::slot1_voice_count).minimum,
                        rangeOf(ParameterId::slot1_voice_count).maximum);
    if (!node.hasError())
        readSlotNumbers(node, slotDetunes, initial.slotDetunes, "slot_detunes",
                        rangeOf(ParameterId::slot1_pitch).minimum, rangeOf(ParameterId::slot1_pitch).maximum);
    // The gains are looked up even after an earlier key failed, as stored states have always been
    // read; they are range-checked all the same.
    readSlotNumbers(node, slotGains, initial.slotGains, "slot_gains", rangeOf(ParameterId::slot1_volume).minimum,
                    rangeOf(ParameterId::slot1_volume).maximum);
}

// Numeric parameters take the table's defaults; pad choices and slot lists take the construction
// values, which enable the first two slots with 6 and 2 voices, the second 12 semitones down.
void VelmoraPreset::resetToDefaults()
{
    Preset::resetToDefaults();
    const VelmoraPreset& initial = constructionValues();
    pluginMode = audio::PluginMode::Basic;
    ensemble = audio::EnsembleSize::Small;
    addBass = true;
    inputGain = defaultOf(ParameterId::input_gain);
    voicesGain = defaultOf(ParameterId::voices_gain);
    detune = defaultOf(ParameterId::detune);
    grainSize = defaultOf(ParameterId::grain_size) / millisecondsPerSecond;
    delay = defaultOf(ParameterId::delay) / millisecondsPerSecond;
    dynamicRange = defaultOf(ParameterId::dynamic_range);
    voiceSpeed = defaultOf(ParameterId::voice_speed);
    voicesDivergence = defaultOf(ParameterId::voices_divergence);
    voiceCount = static_cast<int64_t>(defaultOf(ParameterId::voice_count));
    detunePadXParam = initial.detunePadXParam;
    detunePadYParam = initial.detunePadYParam;
    multipitchPadXParam = initial.multipitchPadXParam;
    multipitchPadYParam = initial.multipitchPadYParam;
    voiceMovement = audio::VoiceMovement::Random;
    grainType = audio::GrainType::Regular;
    fixDelay = true;
    slotEnablements = initial.slotEnablements;
    slotMutes = initial.slotMutes;
    slotSolos = initial.slotSolos;
    slotVoiceCounts = initial.slotVoiceCounts;
    slotDetunes = initial.slotDetunes;
    slotGains = initial.slotGains;
}

// Differs from plain default construction in that the base is reset too and the numbers come from
// the table.
VelmoraPreset VelmoraPreset::makeDefault()
{
    VelmoraPreset preset;
    preset.resetToDefaults();
    return preset;
}

bool VelmoraPreset::acceptsFormat(RenderFormat format, bool isOutput) const
{
    // Stereo passes on both sides but mono only as input; a mono output has to be in the product's
    // own list.
    if (format == RenderFormat::Stereo || (!isOutput && format == RenderFormat::Mono))
        return true;
    return bv::plugin::audio::render::isSupportedFormat(format, supportedRenderFormats());
}
} // namespace bv::velmora::plugin
