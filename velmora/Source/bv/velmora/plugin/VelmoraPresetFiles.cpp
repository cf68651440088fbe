// The product's preset files, kept apart from the preset record so that the host-state reader
// builds without the file system.
#include "bv/velmora/plugin/VelmoraPreset.h"

#include "bv/core/io/SerializationContext.h"
#include "bv/core/io/SerializedNode.h"

namespace bv::velmora::plugin
{
std::optional<VelmoraPreset> VelmoraPreset::loadFromFile(std::string_view presetName)
{
    std::string ignored;
    return loadFromFile(presetName, ignored);
}

std::optional<VelmoraPreset> VelmoraPreset::loadFromFile(std::string_view presetName, std::string& problem)
{
    // Cleared first so that a message from an earlier call cannot be taken for this one's.
    problem.clear();
    const std::string path = bv::plugin::wrapper::getPresetPath(presetName);
    // This exit leaves the problem text empty, so callers see nothing returned and no reason
    // given.
    if (path.empty())
        return std::nullopt;
    const auto bytes = bv::plugin::wrapper::readPresetFile(path, fileHeader, problem);
    if (!bytes)
        return std::nullopt;
    const auto root = core::io::SerializedNode::fromByteVector(*bytes);
    auto child = root.readChild(childKey, 0);
    VelmoraPreset preset;
    if (child)
        preset.deserialize(core::io::SerializationContext(), *child);
    // The null test comes first, so a missing child is never dereferenced. Both cases give the
    // same message, and a partly read preset is dropped.
    if (!child || child->hasError())
    {
        problem = "The preset " + path + " holds no preset that can be read";
        return std::nullopt;
    }
    return preset;
}

std::optional<VelmoraPreset> VelmoraPreset::loadDefault()
{
    return loadFromFile(defaultPresetFileName);
}

// The default preset is read like any named file; when it cannot be used nothing is returned, and
// makeDefault is not substituted here.
std::optional<VelmoraPreset> VelmoraPreset::loadDefault(std::string& problem)
{
    return loadFromFile(defaultPresetFileName, problem);
}

bool VelmoraPreset::saveToFile(std::string_view pathText)
{
    // The header must be the one loadFromFile passes to readPresetFile.
    return Preset::saveToFile(pathText, fileHeader);
}
} // namespace bv::velmora::plugin
