/*
 * Covers a view that fits a picture into its frame, and the loading that brings pictures to it
 * from a path. A source text is first classified, then read in the background, and the finished
 * picture is set on the thread that runs the message loop, where the observer is told. The fitting
 * tests skip the loading and set a picture directly. The loading tests have to run the message
 * loop themselves, because a finished result waits there until it is handled.
 */
#include "GuiSnapshot.h"
#include "TestPictures.h"

#include "bv/gui/controls/ImageSource.h"
#include "bv/gui/controls/ImageView.h"
#include "bv/gui/controls/ImageViewDelegate.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using bv::gui::base::EmbeddedImage;
using bv::gui::controls::ImageSource;
using bv::gui::controls::ImageView;

// No colour is passed on, and the drawing test below counts on the default being red.
const EmbeddedImage& picture(int width, int height)
{
    return bv::test::solidPicture(width, height);
}

// Expected results for one view size: the layer's scale and the position of its top-left corner
// within the view.
struct FitCase
{
    double viewWidth;
    double viewHeight;
    double scale;
    double x;
    double y;
};

TEST(ImageView, APictureIsScaledToFitAndCentred)
{
    // A 200 x 100 picture.
    const std::vector<FitCase> cases{
        {50.0, 50.0, 0.25, 0.0, 12.5},
        {100.0, 100.0, 0.5, 0.0, 25.0},
        {300.0, 100.0, 1.0, 50.0, 0.0},
        {400.0, 400.0, 2.0, 0.0, 100.0},
    };
    for (const auto& fit : cases)
    {
        ImageView view;
        view.setFrame({0.0, 0.0, fit.viewWidth, fit.viewHeight});
        view.setImage(picture(200, 100));
        const auto& layer = view.imageLayer();
        // The layer's frame keeps the picture's own size; the fit lives in the scale and the
        // position alone.
        EXPECT_EQ(layer.frame.width, 200.0);
        EXPECT_DOUBLE_EQ(layer.scale, fit.scale) << fit.viewWidth << " x " << fit.viewHeight;
        EXPECT_DOUBLE_EQ(layer.position.x, fit.x);
        EXPECT_DOUBLE_EQ(layer.position.y, fit.y);
        // With the anchor at 0, 0 the position is the top-left corner, which the expected x and y
        // assume.
        EXPECT_EQ(layer.anchor, (bv::core::ui::Point2D{0.0, 0.0}));
    }
}

TEST(ImageView, ResizingRefitsAndAViewWithoutAPictureKeepsItsScale)
{
    ImageView view;
    view.setFrame({0.0, 0.0, 100.0, 100.0});
    // Without a picture there is nothing to fit, so the scale stays at 0.5 and the position is the
    // middle of the view.
    EXPECT_EQ(view.imageLayer().scale, 0.5);
    EXPECT_EQ(view.imageLayer().position, (bv::core::ui::Point2D{50.0, 50.0}));

    view.setImage(picture(200, 100));
    // The frame's origin of 10, 10 must not enter the position, which counts from the view's own
    // corner: (300 - 200) / 2 = 50.
    view.setFrame({10.0, 10.0, 300.0, 100.0});
    EXPECT_DOUBLE_EQ(view.imageLayer().scale, 1.0);
    EXPECT_EQ(view.imageLayer().position, (bv::core::ui::Point2D{50.0, 0.0}));
}

TEST(ImageView, DrawsItsBackgroundAndThePictureUnlessHidden)
{
    ImageView view;
    view.setFrame({0.0, 0.0, 100.0, 100.0});
    view.setBackgroundColor({0.0, 0.0, 1.0, 1.0});
    view.setImage(picture(200, 100));
    const auto drawn = bv::test::snapshot(100, 100, [&](auto& context) { view.draw(context); });
    // The picture covers rows 25 to 74; the blue background shows above and below.
    EXPECT_EQ(drawn.getPixelAt(50, 50), juce::Colours::red);
    // Close to the left edge and just below the picture's top row, this shows that the picture
    // fills the full width.
    EXPECT_EQ(drawn.getPixelAt(2, 26), juce::Colours::red);
    EXPECT_EQ(drawn.getPixelAt(50, 10), juce::Colours::blue);
    EXPECT_EQ(drawn.getPixelAt(50, 90), juce::Colours::blue);

    view.setHidden(true);
    const auto hidden = bv::test::snapshot(100, 100, [&](auto& context) { view.draw(context); });
    // Hiding suppresses the background as well as the picture.
    EXPECT_TRUE(bv::test::probesHold(hidden, {{50, 50, false}, {50, 10, false}}));
}

struct SourceCase
{
    const char* text;
    ImageSource::Kind kind;
};

TEST(ImageSource, OnlyHttpsPicturesAndAbsoluteFilesAreRead)
{
    using Kind = ImageSource::Kind;
    // Scheme and extension are compared without regard to case, and a web address must end in its
    // extension, so a query after it is refused. Absolute paths are taken with other extensions
    // too, as the .bmp row shows; whether the file can be read is found out later.
    const std::vector<SourceCase> cases{
        {"https://example.com/pictures/logo.png", Kind::webStream},
        {"https://example.com/logo.jpg", Kind::webStream},
        {"https://example.com/logo.jpeg", Kind::webStream},
        {"HTTPS://example.com/LOGO.PNG", Kind::webStream},
        {"https://example.com/logo.jpe", Kind::refused},
        {"https://example.com/logo.gif", Kind::refused},
        {"https://example.com/logo.png?size=2", Kind::refused},
        {"https://example.com", Kind::refused},
        {"http://example.com/logo.png", Kind::refused},
        {"file:///tmp/logo.png", Kind::refused},
        {"ftp://example.com/logo.png", Kind::refused},
        {"javascript://x.png", Kind::refused},
        {"/tmp/logo.png", Kind::file},
        {"/tmp/logo.bmp", Kind::file},
        {"logo.png", Kind::refused},
        {"example.com/logo.png", Kind::refused},
        {"$(touch /tmp/x).png", Kind::refused},
        {"", Kind::refused},
    };
    for (const auto& source : cases)
        EXPECT_EQ(ImageSource::classify(source.text), source.kind) << source.text;
    // The extension comes back in lower case with its dot, and empty when the name has none.
    EXPECT_EQ(ImageSource::extensionOf("https://example.com/a/LOGO.PnG"), ".png");
    EXPECT_EQ(ImageSource::extensionOf("/tmp/noextension"), "");
}

// A stream that announces one length and delivers another, in small pieces.
class AnnouncingStream : public juce::InputStream
{
public:
    AnnouncingStream(juce::int64 announcedLength, juce::int64 deliveredLength)
        : announced(announcedLength), delivered(deliveredLength)
    {
    }

    juce::int64 getTotalLength() override { return announced; }
    bool isExhausted() override { return position >= delivered; }
    int read(void* destination, int maxBytes) override
    {
        // A read gives the least of the space offered, what is left and 1000 bytes, so a delivery
        // of 2500 arrives as 1000, 1000 and 500.
        const int count = static_cast<int>(std::min<juce::int64>({maxBytes, delivered - position, 1000}));
        // A negative count cast to size_t would become a huge length, so it is raised to 0 first.
        std::memset(destination, 7, static_cast<std::size_t>(std::max(count, 0)));
        position += std::max(count, 0);
        return count;
    }
    juce::int64 getPosition() override { return position; }
    // Seeking is refused, so the reader has to manage with one pass forwards.
    bool setPosition(juce::int64) override { return false; }

private:
    juce::int64 announced;
    juce::int64 delivered;
    juce::int64 position = 0;
};

struct LengthCase
{
    juce::int64 announced;
    juce::int64 delivered;
    bool accepted;
};

TEST(ImageSource, AWebPictureIsReadWholeUpTo512KiB)
{
    // The limit of 512 * 1024 = 524288 bytes is itself allowed. An announced length of 0 or -1 is
    // refused, and so is a delivery that falls short of its announcement. With 2000 announced and
    // 5000 delivered, the first 2000 are taken and the rest is left.
    const std::vector<LengthCase> cases{
        {524288, 524288, true}, {524289, 524289, false}, {1, 1, true},       {0, 10, false},
        {-1, 100, false},       {2000, 1500, false},     {2000, 5000, true},
    };
    for (const auto& length : cases)
    {
        AnnouncingStream stream(length.announced, length.delivered);
        const auto bytes = ImageSource::readWhole(stream, [] { return false; });
        EXPECT_EQ(bytes.has_value(), length.accepted) << length.announced << " announced";
        if (bytes)
        {
            EXPECT_EQ(static_cast<juce::int64>(bytes->getSize()), length.announced);
        }
    }

    AnnouncingStream stopped(4000, 4000);
    int pieces = 0;
    // The callback asks for a stop on its third call. Two pieces of 1000 bytes have been read by
    // then, so the request must be polled before each piece.
    EXPECT_FALSE(ImageSource::readWhole(stopped, [&pieces] { return ++pieces > 2; }));
    EXPECT_EQ(stopped.getPosition(), 2000) << "the read ends at the first stop request";
}

// A view that observes its own loading. The using declaration makes setImageFromPath callable from
// the tests.
class LoadingImageView : public ImageView, public bv::gui::controls::ImageViewDelegate
{
public:
    LoadingImageView() { setLoadObserver(this); }
    using ImageView::setImageFromPath;
    void imageLoaded(ImageView* view) override
    {
        EXPECT_EQ(view, this);
        // Stored before the counter goes up, so a test that has seen loads above 0 can read the
        // thread id.
        loadedOn = std::this_thread::get_id();
        ++loads;
    }

    std::atomic<int> loads{0};
    std::thread::id loadedOn;
};

// Keeps a temporary picture file on disk for as long as the object lives. The tests declare it
// before the view, so the file is deleted after the view has gone.
class ImageFile
{
public:
    ImageFile() : file(juce::File::createTempFile(".png"))
    {
        const auto& png = picture(200, 100);
        file.replaceWithData(png.data, png.size);
    }
    ~ImageFile() { file.deleteFile(); }
    std::string path() const { return file.getFullPathName().toStdString(); }

private:
    juce::File file;
};

TEST(ImageView, TheLoaderReadsAFileOffTheMessageThreadAndSetsThePictureOnIt)
{
    const ImageFile file;
    LoadingImageView view;
    view.setFrame({0.0, 0.0, 50.0, 50.0});
    view.setImageFromPath(file.path());
    // The path is known at once, before the picture has been read.
    EXPECT_EQ(view.path(), file.path());
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return view.loads > 0; }));
    // This thread runs the message loop, so equal ids mean that the observer was called from the
    // loop and not from the thread that read the file.
    EXPECT_EQ(view.loadedOn, std::this_thread::get_id());
    EXPECT_EQ(view.imageLayer().frame.width, 200.0);
    EXPECT_DOUBLE_EQ(view.imageLayer().scale, 0.25);
    EXPECT_DOUBLE_EQ(view.imageLayer().position.y, 12.5);
}

TEST(ImageView, RefusedSourcesAndUnreadableFilesSetNothing)
{
    LoadingImageView view;
    // The first two are turned down by their form. The third is a proper absolute path and fails
    // when it is read.
    for (const char* source : {"http://127.0.0.1:9/picture.png", "relative.png", "/nonexistent/picture.png"})
        view.setImageFromPath(source);
    // That nothing arrives can only be shown by waiting, so the loop runs long enough for a load
    // started by mistake to report.
    bv::test::runMessageLoop(std::chrono::milliseconds(100));
    EXPECT_EQ(view.loads, 0);
    EXPECT_FALSE(view.imageLayer().hasImage());
}

TEST(ImageView, AResultNeverReachesAViewThatHasGone)
{
    const ImageFile file;
    // The pause grows from 0 to 4 ms, so the view is destroyed at different stages of the load.
    for (int round = 0; round < 5; ++round)
    {
        auto view = std::make_unique<LoadingImageView>();
        view->setImageFromPath(file.path());
        // Possibly finished and posted already: the posted result must find no view.
        std::this_thread::sleep_for(std::chrono::milliseconds(round));
        view.reset();
        // Results posted before the view went are handled now, with no view left to take them.
        bv::test::runMessageLoop(std::chrono::milliseconds(20));
    }

    // A second request replaces the first: one picture, one notification.
    LoadingImageView view;
    view.setImageFromPath(file.path());
    view.setImageFromPath(file.path());
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return view.loads > 0; }));
    // The extra wait gives a notification from the replaced request time to arrive and be counted.
    bv::test::runMessageLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(view.loads, 1);
}
} // namespace
