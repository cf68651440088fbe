#pragma once

#include "bv/plugin/audio/render/RenderFormat.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace bv::plugin::gui
{
class ItemMenu;
}

namespace bv::plugin::wrapper
{
// The order of the format menus: names that start with a digit by their leading number, then by channel
// count (LFE included); every other name after them in byte order. A strict weak order.
bool compareRenderFormats(audio::render::RenderFormat a, audio::render::RenderFormat b);

// Moves the first element equal to the format to the front, the others keeping their order.
void moveFormatToFront(std::vector<audio::render::RenderFormat>& formats, audio::render::RenderFormat format);

// The editor's render-format menus and the channel-order menus of its meters, built from the product's
// table of supported formats. The formats are held in five groups, in menu order: the stereo family,
// binaural, surround, immersive and ambisonic. Message thread only.
class FormatMenuBuilder
{
public:
    enum FormatGroup
    {
        StereoFamily = 0,
        BinauralGroup = 1,
        Surround = 2,
        Immersive = 3,
        AmbisonicGroup = 4
    };
    static constexpr std::size_t groupCount = 5;
    using Groups = std::array<std::vector<audio::render::RenderFormat>, groupCount>;
    static constexpr double menuRowHeight = 18.0;

    // Throws std::out_of_range when the table lacks either format type.
    explicit FormatMenuBuilder(const audio::render::SupportedFormatMap& supported);

    static Groups buildFormatGroups(const audio::render::SupportedFormatMap& supported);
    const Groups& groups() const { return formatGroups; }

    // Appends the group's formats that fit into channelLimit (fitting) as enabled rows, or those that do
    // not as disabled rows. An input menu never offers the decoder-only two-channel formats.
    static void addFormatItems(const std::vector<audio::render::RenderFormat>& group, bool output, gui::ItemMenu& menu,
                               std::int64_t channelLimit, bool fitting);

    // The inputs the menu of one side depends on.
    struct MenuState
    {
        // The processor's channel count of the side from its last prepare (0 before it).
        std::int64_t channelLimit = 0;
        audio::render::RenderFormat currentInput = audio::render::RenderFormat::StereoVBAP;
        // The effect's current format of the side: the selected row.
        audio::render::RenderFormat current = audio::render::RenderFormat::StereoVBAP;
        // The host's bus format of the side, when the host names one.
        std::optional<audio::render::RenderFormat> hostFormat;
        // The format the effect renders on the side when a row asks for one; a row whose format
        // would render as another (a bus that names its speakers takes its own) is disabled, since
        // choosing it would change nothing. Empty: every format renders as asked.
        std::function<audio::render::RenderFormat(audio::render::RenderFormat)> renderedFor;
        // The format the side's bus names by its speakers, when it names one.
        std::optional<audio::render::RenderFormat> busFormat;
    };
    // The id of the row that says the host's bus sets the format: no format's.
    static constexpr std::uint64_t busRowId = 1000;
    // Clears the menu and fills it: enabled formats first, group by group, then the disabled ones;
    // a row whose format renderedFor says would render as another is then disabled where it stands.
    // While the side's bus names the current format, a first row (not selectable) says so.
    void buildFormatMenu(gui::ItemMenu& menu, bool output, const MenuState& state) const;

    // The channel-order menu of a meter showing the format; meterOrder 1 is film order.
    static void buildVUOrderMenu(gui::ItemMenu& menu, audio::render::RenderFormat format, int meterOrder);

    // The colours and check marks of all four menus.
    static void styleMenu(gui::ItemMenu& menu);

private:
    Groups formatGroups;
};
} // namespace bv::plugin::wrapper
