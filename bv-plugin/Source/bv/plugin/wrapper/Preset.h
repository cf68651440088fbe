#pragma once

#include "bv/core/io/Serializable.h"
#include "bv/core/io/SerializedNode.h"
#include "bv/plugin/audio/render/RenderFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv::plugin::wrapper
{
// The state every product of the framework shares: name, factory flag, bypass, zoom, output gain
// and the input and output render formats. Products extend it with their own keys. The byte form
// (toBytes) is what host state chunks and preset files are made of: a root node whose one entry
// "preset" holds the flat form of the node the preset serialised itself into.
//
// A plain value used on one thread at a time (the message thread, or the host's state thread).
class Preset : public core::io::Serializable
{
public:
    static constexpr std::uint64_t formatVersion = 1;
    // The root node's entry that holds the preset.
    static constexpr std::string_view childKey = "preset";
    static constexpr std::string_view fileExtension = ".bvp";
    static constexpr std::string_view defaultPresetFileName = "Default.bvp";

    // Values accepted from outside; anything else is a failed key.
    static constexpr double minimumZoom = 0.25;
    static constexpr double maximumZoom = 4.0;
    static constexpr double minimumGainDb = -200.0;
    static constexpr double maximumGainDb = 12.0;

    Preset() = default;
    Preset(const Preset&) = default;
    Preset(Preset&&) = default;
    Preset& operator=(const Preset&) = default;
    Preset& operator=(Preset&&) = default;
    ~Preset() override = default;

    // Version 1, then "name", "factory", "bypass", "zoom", "gain", "input_format", "output_format".
    void serialize(const core::io::SerializationContext& context, core::io::SerializedNode& node) const override;
    // Reads the same keys in the same order. The first key that is missing, wrongly sized or out of
    // range sets the node's error flag; it and every field after it keep their values.
    void deserialize(const core::io::SerializationContext& context, core::io::SerializedNode& node) override;
    // The framework's defaults; the name stays.
    virtual void resetToDefaults();
    // The root node with the single entry "preset", flattened.
    virtual std::vector<std::uint8_t> toBytes() const;

    // Names the preset after the path (presetNameFromPath) and writes it as a preset file with the
    // header text, creating the folder. False when the file could not be written; nothing else is
    // reported.
    bool saveToFile(std::string_view pathText, std::string_view headerText);

    // Enumerations travel as 8-byte integers; the writer refuses what no enumeration of the system
    // can hold (outside -128..128) by setting the node's error flag.
    static void writeEnumValue(core::io::SerializedNode& node, std::int64_t value, std::string_view key);
    // A number that must be finite and inside [minimum, maximum]: anything else is a failed key (the
    // error flag is set and the destination keeps its value). True when the value was taken.
    static bool readBoundedValue(core::io::SerializedNode& node, double& destination, std::string_view key,
                                 double minimum, double maximum);
    static bool readBoundedValue(core::io::SerializedNode& node, std::int64_t& destination, std::string_view key,
                                 std::int64_t minimum, std::int64_t maximum);

    std::string name;
    bool factory = false;
    bool bypass = false;
    double zoom = 1.0;
    double gain = 0.0; // dB
    audio::render::RenderFormat inputFormat = audio::render::RenderFormat::Mono;
    audio::render::RenderFormat outputFormat = audio::render::RenderFormat::StereoVBAP;

protected:
    // The root node of the byte form and of the preset file.
    core::io::SerializedNode toRootNode() const;

    // Whether a format read from outside may be used; the base takes every valid format, a product
    // narrows that down to the formats it supports.
    virtual bool acceptsFormat(audio::render::RenderFormat format, bool isOutput) const;
};

// The flat form of the node in the preset file at the path, or nothing on any failure (missing file,
// other header, unsupported version, checksum mismatch, not a regular file, larger than a preset
// can be: never waits for a named pipe, never reads more than the checksummed file's bound).
std::optional<std::vector<std::uint8_t>> readPresetFile(std::string_view pathText, std::string_view headerText);
// The same, with one sentence for the user on why a file that is there could not be read (left
// empty when the file is missing or was read).
std::optional<std::vector<std::uint8_t>> readPresetFile(std::string_view pathText, std::string_view headerText,
                                                        std::string& problem);

// "Presets" in the product's folder of the user's application data; empty before the application
// folders are known.
std::string getUserPresetsFolder();
// "Presets" in the product's folder of the common program data (the factory presets).
std::string getFactoryPresetsFolder();
// The file of a preset name (a path relative to the user preset folder, extension included). A
// name from outside may not leave that folder: an empty, absolute or climbing name, or one whose
// resolved file lies outside the folder, gives the empty text, so it can never be read, written or
// deleted.
std::string getPresetPath(std::string_view presetName);
// The preset name of a file: its path relative to the user preset folder. A file elsewhere (the save
// dialog lets the user choose) is named by its file name.
std::string presetNameFromPath(std::string_view pathText);
// The user preset folder's "Default.bvp".
std::string getDefaultPresetFile();
} // namespace bv::plugin::wrapper
