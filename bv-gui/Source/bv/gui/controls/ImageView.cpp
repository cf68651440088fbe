#include "bv/gui/controls/ImageView.h"

#include "bv/core/concurrency/AsyncTask.h"
#include "bv/core/system/MessageThread.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/controls/ImageSource.h"
#include "bv/gui/controls/ImageViewDelegate.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <mutex>

namespace bv::gui::controls
{
using base::Image;

// What one loader request shares with its view. view is read and cleared on the message thread only;
// the worker's connecting stream is published under the mutex, so that the view can cancel it.
struct ImageView::LoaderState
{
    ImageView* view = nullptr;

    std::mutex mutex;
    bool cancelled = false;                       // guarded by mutex
    juce::WebInputStream* activeStream = nullptr; // guarded by mutex

    bool isCancelled()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return cancelled;
    }

    // From the owner's side: no result of this request is wanted any more.
    void cancel()
    {
        view = nullptr;
        const std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        if (activeStream != nullptr)
            activeStream->cancel();
    }
};

namespace
{
using Token = core::concurrency::AsyncTask::Token;

// Publishes the worker's stream for the owner's cancel while it lives.
class PublishedStream
{
public:
    PublishedStream(std::mutex& stateMutex, juce::WebInputStream*& slot, juce::WebInputStream& stream)
        : mutex(stateMutex), published(slot)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        published = &stream;
    }
    ~PublishedStream()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        published = nullptr;
    }

    PublishedStream(const PublishedStream&) = delete;
    PublishedStream& operator=(const PublishedStream&) = delete;

private:
    std::mutex& mutex;
    juce::WebInputStream*& published;
};
} // namespace

ImageView::ImageView() = default;

ImageView::~ImageView()
{
    // The loader goes first: nothing it still posts may reach this view.
    stopLoader();
}

void ImageView::stopLoader()
{
    if (loaderState != nullptr)
        loaderState->cancel();
    // Asks the job to stop and waits for it; a connection under way has been cancelled above.
    loader.reset();
    loaderState.reset();
}

void ImageView::setImage(const base::EmbeddedImage& image)
{
    layer.image = Image::fromEmbedded(image);
    layer.resetFrame();
    fitImage();
    repaint();
}

void ImageView::fitImage()
{
    const double viewWidth = frame().width;
    const double viewHeight = frame().height;
    const double imageWidth = layer.frame.width;
    const double imageHeight = layer.frame.height;
    if (imageWidth > 0.0 && imageHeight > 0.0)
        layer.scale = std::min(viewHeight / imageHeight, viewWidth / imageWidth);
    const double s = layer.scale;
    layer.position = {(viewWidth - s * imageWidth) / 2.0, (viewHeight - s * imageHeight) / 2.0};
}

void ImageView::setFrame(const core::ui::Rect2D& newFrame)
{
    View::setFrame(newFrame);
    fitImage();
}

void ImageView::draw(base::GraphicsContext& context)
{
    if (isHidden())
        return;
    View::draw(context);
    layer.draw(context);
}

void ImageView::setImageFromPath(const std::string& pathOrAddress)
{
    stopLoader();
    imagePath = pathOrAddress;

    const auto kind = ImageSource::classify(pathOrAddress);
    if (kind == ImageSource::Kind::refused)
        return;

    auto state = std::make_shared<LoaderState>();
    state->view = this;
    loaderState = state;
    loader = std::make_unique<core::concurrency::AsyncTask>();

    loader->start(
        [state, text = pathOrAddress, kind](Token* token)
        {
            const auto shouldStop = [&] { return (token != nullptr && token->shouldStop()) || state->isCancelled(); };

            if (kind == ImageSource::Kind::file)
            {
                const Image image = Image::fromFile(text);
                if (!image.isValid() || shouldStop())
                    return;
                core::system::callOnMessageThread(
                    [state, image]
                    {
                        if (state->view != nullptr)
                            state->view->setReadImage(image);
                    });
                return;
            }

            const juce::URL url(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
            juce::WebInputStream stream(url, false);
            // A redirect could lead away from https; the address is taken as it is or not at all.
            stream.withConnectionTimeout(ImageSource::connectionTimeoutMs).withNumRedirectsToFollow(0);
            std::optional<juce::MemoryBlock> bytes;
            {
                const PublishedStream published(state->mutex, state->activeStream, stream);
                if (shouldStop() || !stream.connect(nullptr) || shouldStop())
                    return;
                bytes = ImageSource::readWhole(stream, shouldStop);
            }
            if (!bytes || shouldStop())
                return;

            auto shared = std::make_shared<juce::MemoryBlock>(std::move(*bytes));
            core::system::callOnMessageThread(
                [state, shared, extension = ImageSource::extensionOf(text)]
                {
                    if (state->view != nullptr)
                        state->view->setDecodedImage(shared->getData(), shared->getSize(), extension);
                });
        });
}

void ImageView::setDecodedImage(const void* data, std::size_t size, const std::string& extension)
{
    layer.image = Image::decode(data, size, base::imageFileTypeForExtension(extension));
    layer.resetFrame();
    finishLoad();
}

void ImageView::setReadImage(const Image& image)
{
    layer.image = image;
    layer.resetFrame();
    finishLoad();
}

void ImageView::finishLoad()
{
    fitImage();
    if (layer.image.isValid() && loadObserver != nullptr)
        loadObserver->imageLoaded(this);
    repaint();
}
} // namespace bv::gui::controls
