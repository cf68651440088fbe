// The product's host-state reader on arbitrary chunks, and on valid chunks with bytes flipped or
// cut off (so that the deep keys are reached without a corpus). Whatever the bytes, the preset that
// comes out must hold only values the processor may use as they are, and must write itself back.
#include "../velmora/Tests/VelmoraPresetChecks.h"

#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/plugin/gui/KnobStyles.h"
#include "bv/velmora/plugin/VelmoraPreset.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using bv::plugin::audio::render::RenderFormat;
using bv::velmora::plugin::VelmoraPreset;

// The parameter table points to the knob styles; their pictures play no part in reading a state.
std::array<bv::gui::base::EmbeddedImage, 3> bv::plugin::gui::knobBodyImages(KnobBodySet)
{
    return {};
}

namespace
{
void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const std::vector<std::uint8_t>& validChunk()
{
    static const std::vector<std::uint8_t> chunk = []
    {
        VelmoraPreset preset;
        preset.name = "Live/Choir.bvp";
        preset.pluginMode = bv::velmora::audio::PluginMode::Multipitch;
        preset.outputFormat = RenderFormat::AmbisonicsThirdOrder;
        preset.multipitchPadXParam = std::nullopt;
        preset.slotSolos[3] = true;
        preset.slotGains[2] = -24.0;
        return preset.toBytes();
    }();
    return chunk;
}

void readChunk(const std::vector<std::uint8_t>& bytes)
{
    const VelmoraPreset preset(bytes);
    require(bv::velmora::testing::unusableFields(preset).empty());
    // What was read writes itself back and reads back the same.
    const auto written = preset.toBytes();
    require(VelmoraPreset(written).toBytes() == written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<std::uint8_t> input(data + 1, data + size);
    switch (data[0] % 3)
    {
    case 0: // the bytes as they are
        readChunk(input);
        break;
    case 1: // a valid chunk with the bytes at (position, value) pairs flipped
    {
        auto chunk = validChunk();
        for (std::size_t i = 0; i + 2 < input.size(); i += 3)
        {
            const std::size_t position = (std::size_t(input[i]) << 8 | input[i + 1]) % chunk.size();
            chunk[position] ^= input[i + 2];
        }
        readChunk(chunk);
        break;
    }
    default: // a valid chunk cut short, then the rest of the input appended
    {
        const auto& chunk = validChunk();
        const std::size_t keep = input.empty() ? 0 : (std::size_t(input[0]) * 7) % chunk.size();
        std::vector<std::uint8_t> cut(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(keep));
        cut.insert(cut.end(), input.begin(), input.end());
        readChunk(cut);
        break;
    }
    }
    return 0;
}
