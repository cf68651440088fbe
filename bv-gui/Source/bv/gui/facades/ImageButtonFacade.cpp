/*
 * Keeps one image layer per button picture and shows at most one at a time. The constructor
 * registers the layers once; after that update() only changes which is hidden, while layout() only
 * moves them. A new frame, picture or press offset runs layout() again, and the button is read
 * afresh at each update().
 */
#include "bv/gui/facades/ImageButtonFacade.h"

#include "bv/gui/base/Image.h"
#include "bv/gui/controls/Button.h"

namespace bv::gui::facades
{
using controls::ButtonState;

ImageButtonFacade::ImageButtonFacade()
{
    for (std::size_t index = 0; index < layerCount; ++index)
    {
        layerList[index] = &stateLayers[index];
        addImageLayer(layerList[index]);
    }
    setDrawsBackground(false);
    setPassesMouseToParent(true);
}

ImageButtonFacade::~ImageButtonFacade()
{
    // Cleared in the reverse of the order they were added, while the layer objects still exist.
    for (auto layer = layerList.rbegin(); layer != layerList.rend(); ++layer)
        (*layer)->clear();
}

void ImageButtonFacade::setTarget(base::View* view)
{
    // A view of another type, or null, leaves no button, and update() then changes nothing.
    button = dynamic_cast<controls::Button*>(view);
}

void ImageButtonFacade::update()
{
    if (button == nullptr)
        return;
    // Hiding all layers first means no branch below needs to know which picture was showing.
    for (auto* layer : layerList)
        layer->setHidden(true);

    const bool hovered = button->isHovered();
    base::ImageLayer* shown = nullptr;
    switch (button->state())
    {
    case ButtonState::Normal:
        shown = layerList[hovered ? hoverIndex : normalIndex];
        break;
    // Hover is ignored while pressed; a press from off shares the plain pressed picture.
    case ButtonState::Pressed:
    case ButtonState::PressedWhileOff:
        shown = layerList[pressedIndex];
        break;
    case ButtonState::On:
        shown = layerList[hovered ? onHoverIndex : onIndex];
        break;
    case ButtonState::PressedWhileOn:
        shown = layerList[onPressedIndex];
        break;
    }
    if (shown != nullptr)
        shown->setHidden(false);
}

void ImageButtonFacade::setFrame(const core::ui::Rect2D& newFrame)
{
    View::setFrame(newFrame);
    layout();
}

void ImageButtonFacade::layout()
{
    for (auto* layer : layerList)
    {
        const auto centred = centredFrame(*layer);
        layer->setPosition(centred.x, centred.y);
    }
    // The positions were just recomputed from the centre, so repeated layouts never add up the
    // half unit.
    if (pressOffset)
        for (auto* layer : pressedLayers())
            layer->position.y += 0.5;
}

core::ui::Rect2D ImageButtonFacade::centredFrame(const base::ImageLayer& layer) const
{
    // A 40 by 20 picture at scale 0.5 in a 100 by 30 facade gives {40, 10, 20, 10}.
    const double scaledWidth = layer.frame.width * layer.scale;
    const double scaledHeight = layer.frame.height * layer.scale;
    return {frame().width / 2.0 - scaledWidth / 2.0, frame().height / 2.0 - scaledHeight / 2.0, scaledWidth,
            scaledHeight};
}

std::array<base::ImageLayer*, 2> ImageButtonFacade::pressedLayers() const
{
    return {layerList[pressedIndex], layerList[onPressedIndex]};
}

void ImageButtonFacade::setStateImage(std::size_t index, const base::EmbeddedImage& image)
{
    if (index >= layerCount)
        return;
    layerList[index]->image = base::Image::fromEmbedded(image);
    // The frame must follow the new picture before layout() centres by its size.
    layerList[index]->resetFrame();
    layout();
}

void ImageButtonFacade::setPressOffset(bool offset)
{
    pressOffset = offset;
    layout();
}

void ImageButtonFacade::setImageScale(double zoomScale)
{
    for (auto* layer : layerList)
        layer->setScale(zoomScale / 2.0);
}
} // namespace bv::gui::facades
