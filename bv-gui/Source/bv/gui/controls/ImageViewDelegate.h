#pragma once

namespace bv::gui::controls
{
class ImageView;

// Told when an image view's loader has set a picture. Message thread.
class ImageViewDelegate
{
public:
    virtual ~ImageViewDelegate();
    virtual void imageLoaded(ImageView* view) = 0;
};
} // namespace bv::gui::controls
