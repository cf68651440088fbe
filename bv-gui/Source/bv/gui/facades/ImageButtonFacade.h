#pragma once

#include "bv/gui/base/EmbeddedImage.h"
#include "bv/gui/base/FacadeView.h"
#include "bv/gui/base/ImageLayer.h"

#include <array>
#include <cstddef>

namespace bv::gui::controls
{
class Button;
}

namespace bv::gui::facades
{
// The facade of a Button that shows one of six state pictures, centred in the button: normal,
// pressed, hover, on, on-pressed and on-hover. Pictures are made at twice their drawn size. It draws
// no background and leaves the mouse to the button. Message thread only.
class ImageButtonFacade : public base::FacadeView
{
public:
    static constexpr std::size_t normalIndex = 0;
    static constexpr std::size_t pressedIndex = 1;
    static constexpr std::size_t hoverIndex = 2;
    static constexpr std::size_t onIndex = 3;
    static constexpr std::size_t onPressedIndex = 4;
    static constexpr std::size_t onHoverIndex = 5;
    static constexpr std::size_t layerCount = 6;

    ImageButtonFacade();
    ~ImageButtonFacade() override;

    // Shows the one picture that the button's state and hover ask for; nothing without a button.
    void update() override;
    // The target, when it is a Button.
    void setTarget(base::View* view) override;
    void setFrame(const core::ui::Rect2D& newFrame) override;

    // The picture of one state (an index outside 0 to 5 sets nothing).
    void setStateImage(std::size_t index, const base::EmbeddedImage& image);
    // The pressed pictures sit half a unit lower.
    void setPressOffset(bool offset);
    // Each picture's scale becomes half the zoom scale.
    void setImageScale(double zoomScale);

    // The layer's picture centred in the facade at its scale.
    core::ui::Rect2D centredFrame(const base::ImageLayer& layer) const;
    std::array<base::ImageLayer*, 2> pressedLayers() const;
    const base::ImageLayer& stateLayer(std::size_t index) const { return *layerList[index]; }
    controls::Button* targetButton() const { return button; }

private:
    void layout();

    controls::Button* button = nullptr;
    std::array<base::ImageLayer, layerCount> stateLayers;
    // Every loop over the layers goes through this list.
    std::array<base::ImageLayer*, layerCount> layerList{};
    bool pressOffset = false;
};
} // namespace bv::gui::facades
