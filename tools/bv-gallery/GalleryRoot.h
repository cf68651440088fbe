#pragma once

#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/View.h"

#include <string>
#include <vector>

namespace bv::gallery
{
// The window's root view: a dark page that writes the caption of each section above it.
class GalleryRoot : public bv::gui::base::View
{
public:
    GalleryRoot();

    // In units; drawn at the root's scale.
    void addCaption(const std::string& text, const core::ui::Rect2D& box);

    void draw(bv::gui::base::GraphicsContext& context) override;

private:
    struct Caption
    {
        std::string text;
        core::ui::Rect2D box;
    };
    std::vector<Caption> captions;
};
} // namespace bv::gallery
