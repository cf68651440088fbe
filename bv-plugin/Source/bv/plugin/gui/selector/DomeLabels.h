#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Point2D.h"
#include "bv/gui/base/FontType.h"
#include "bv/gui/base/TextAttributes.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/audio/render/RenderFormat.h"

#include <cstddef>
#include <vector>

namespace bv::plugin::gui::selector
{
// The speakers of a render format over the dome: a dot per speaker, its channel label and a line
// from the centre towards it, each layer chosen at construction. Azimuth 0 points up and positive
// azimuths turn clockwise, as in the dome of the voices; the ambisonic formats show nothing. The view
// only draws; the mouse passes through it to its parent.
//
// Message thread only.
class DomeLabels : public bv::gui::base::View
{
public:
    struct Options
    {
        bool showSpeakers = false;
        bool showLabels = false;
        bool showLines = false;
    };

    // The largest speaker layout, 22.2, has 22 speakers besides its LFE channels.
    static constexpr std::size_t maximumSpeakers = 22;

    // radius in units.
    DomeLabels(audio::render::RenderFormat format, double radius, Options options);
    ~DomeLabels() override;

    // Every two-channel format shows the +/-30 degree pair.
    void setFormat(audio::render::RenderFormat newFormat);
    // Units.
    void setDotSize(double size);

    void applyScale(double factor) override;
    void draw(bv::gui::base::GraphicsContext& context) override;

    audio::render::RenderFormat format() const { return shownFormat; }
    // The speakers laid out for the format (0 for the ambisonic ones).
    std::size_t speakerCount() const { return laidOutSpeakers; }
    // Only the first speakerCount entries of these are in use.
    const std::vector<bv::gui::base::TextAttributes>& labels() const { return labelList; }
    const std::vector<core::ui::Point2D>& speakerPoints() const { return points; }
    const std::vector<core::ui::Point2D>& lineEnds() const { return lineVectors; }

private:
    void layout();

    Options layers;
    double fontSize = 10.0;
    bv::gui::base::FontType fontType = bv::gui::base::MontserratSemiBold;
    double domeRadius;
    double dotSize = 4.0;
    audio::render::RenderFormat shownFormat;
    std::vector<bv::gui::base::TextAttributes> labelList;
    std::vector<core::ui::Point2D> points;
    std::vector<double> speakerAlphas;
    std::vector<core::ui::Point2D> lineVectors;
    double centreX = 0.0;
    double centreY = 0.0;
    core::ui::Color lineColour;
    core::ui::Color dotColour;
    // The factor the frame and the layout were last made at.
    double layoutScale = 1.0;
    std::size_t laidOutSpeakers = 0;
};
} // namespace bv::plugin::gui::selector
