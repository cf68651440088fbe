#pragma once

#include "bv/gui/base/Image.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/view/DomeParticle.h"

#include <cstddef>
#include <vector>

namespace bv::plugin::gui::view
{
// The dome seen from above with one dot per voice: azimuth 0 points up, positive azimuths turn
// clockwise, and a voice moves towards the centre as it rises. A dot grows with its elevation and
// is drawn at three-quarter opacity below the horizon. The view only draws; the mouse passes through
// it to its parent.
//
// Message thread only: the owner copies the voice positions out of the engine's snapshot first.
class DomeParticleView : public bv::gui::base::View
{
public:
    // radius and baseDotSize in units.
    DomeParticleView(std::size_t count, double radius, double baseDotSize);
    ~DomeParticleView() override;

    // Places a dot; nothing when the position is the one it already has. Indices beyond the count
    // and positions that are not finite are ignored.
    void setParticle(std::size_t index, const DomeParticle::Position& position);
    void setParticleColour(std::size_t index, const core::ui::Color& colour);
    void setParticleVisible(std::size_t index, bool visible);

    void draw(bv::gui::base::GraphicsContext& context) override;
    // Rescales the placed dots with the view.
    void setScale(double newScale) override;

    const std::vector<DomeParticle>& particles() const { return particleList; }
    double radius() const { return domeRadius; }
    double baseDotSize() const { return dotSize; }
    double elevationGain() const { return dotElevationGain; }

private:
    bv::gui::base::Image background;
    double domeRadius;
    double dotSize;
    double dotElevationGain = 1.0;
    std::vector<DomeParticle> particleList;
};
} // namespace bv::plugin::gui::view
