/*
 * Paints the page background and then the captions, which are stored in units and scaled at each
 * draw, so a changed zoom needs no new captions.
 */
#include "GalleryRoot.h"

#include "bv/gui/base/FontType.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/TextAttributes.h"

namespace bv::gallery
{
GalleryRoot::GalleryRoot()
{
    setBackgroundColor({0.11, 0.11, 0.13, 1.0});
}

void GalleryRoot::addCaption(const std::string& text, const core::ui::Rect2D& box)
{
    captions.push_back({text, box});
    repaint();
}

void GalleryRoot::draw(bv::gui::base::GraphicsContext& context)
{
    drawBackground(context);
    const double s = scale();
    for (const auto& caption : captions)
    {
        bv::gui::base::TextAttributes attributes;
        // The font size is scaled along with the box; at zoom 2 it is 22, keeping the text in
        // proportion.
        attributes.setFont({11.0 * s, bv::gui::base::MontserratSemiBold});
        attributes.setColor({0.62, 0.64, 0.7, 1.0});
        attributes.setText(caption.text);
        const auto box = caption.box * s;
        attributes.setBox(box);
        context.drawText(caption.text, attributes, box);
    }
}
} // namespace bv::gallery
