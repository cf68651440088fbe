#pragma once

#include "bv/gui/base/EmbeddedImage.h"
#include "bv/gui/base/ImageLayer.h"
#include "bv/gui/base/View.h"

#include <memory>
#include <string>

namespace bv::core::concurrency
{
class AsyncTask;
}

namespace bv::gui::controls
{
class ImageViewDelegate;

// Shows one picture scaled to fit its frame, its aspect ratio kept, centred. The picture comes from
// bytes stored in the program, or from the private loader, which reads a local picture file or an
// https address on a worker thread of its own and sets the picture on the message thread.
//
// Threads: every operation on the message thread. The loader's reading runs on its worker; what it
// reads reaches the view through the message thread, and never a view that has gone meanwhile.
class ImageView : public base::View
{
public:
    ImageView();
    ~ImageView() override;

    void setImage(const base::EmbeddedImage& image);
    // Scales the picture to fit the frame and centres it.
    void fitImage();

    void setFrame(const core::ui::Rect2D& newFrame) override;
    void draw(base::GraphicsContext& context) override;

    void setLoadObserver(ImageViewDelegate* observer) { loadObserver = observer; }
    const base::ImageLayer& imageLayer() const { return layer; }
    // The path or address of the last loader request.
    const std::string& path() const { return imagePath; }

protected:
    // Starts the loader for a local picture file (absolute path) or an https address of a ".png",
    // ".jpg" or ".jpeg" picture of at most 512 KiB; anything else is refused without a read. A loader
    // still running is stopped first; its result is dropped.
    void setImageFromPath(const std::string& pathOrAddress);

private:
    struct LoaderState;

    // The loader's results, on the message thread.
    void setDecodedImage(const void* data, std::size_t size, const std::string& extension);
    void setReadImage(const base::Image& image);
    void finishLoad();
    void stopLoader();

    ImageViewDelegate* loadObserver = nullptr;
    std::string imagePath;
    base::ImageLayer layer;
    // Shared with the running loader and its posted results.
    std::shared_ptr<LoaderState> loaderState;
    std::unique_ptr<core::concurrency::AsyncTask> loader;
};
} // namespace bv::gui::controls
