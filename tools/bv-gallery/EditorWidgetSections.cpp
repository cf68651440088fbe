/*
 * Fills bands of one gallery page with widgets, each held in a chosen look or set in motion, so
 * that a single picture shows them together. The section functions share nothing but the Gallery
 * they are given, which owns what they add. Its add returns a reference, and through it a widget
 * gets its state: mouse events go straight to the handlers, so no real pointer is needed. Frames
 * are fixed page units, so a row that moves or widens must be checked against its neighbours by
 * hand. Only the animation section leaves work for later, registering what to start and what to
 * wait for.
 */
#include "EditorWidgetSections.h"

#include "Gallery.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/plugin/gui/ImageButton.h"
#include "bv/plugin/gui/ImageToggle.h"
#include "bv/plugin/gui/ResizeCorner.h"
#include "bv/plugin/gui/animations/FadeAnimation.h"
#include "bv/plugin/gui/animations/SlidingAnimation.h"
#include "bv/plugin/gui/selector/DomeLabels.h"
#include "bv/plugin/gui/view/DomeParticleView.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace bv::gallery
{
namespace
{
namespace pictures = bv::gui::base::pictures;
using bv::core::ui::Color;
using bv::gui::base::ViewMouseEvent;
using bv::plugin::gui::ImageButton;
using bv::plugin::gui::ImageButtonImages;
using bv::plugin::gui::ImageToggle;

constexpr double pi = 3.14159265358979323846;

// The pointer over a widget, as the mouse manager would hand it on.
ViewMouseEvent pointerInside()
{
    // Only inside is set; the other fields keep their defaults.
    ViewMouseEvent event;
    event.inside = true;
    return event;
}

// The four looks of a button: as it is, under the pointer, pressed, disabled.
void addButtonStates(Gallery& gallery, const ImageButtonImages& images, double x, double y, double width, double height)
{
    // Four copies with gaps of 8 units. With x 20 and width 45 they start at 20, 73, 126 and 179
    // and end at 224, short of the next row of buttons at 240.
    for (int look = 0; look < 4; ++look)
    {
        auto& button = gallery.add(std::make_unique<ImageButton>(images), {x + look * (width + 8), y, width, height});
        // Nothing here sends the matching exit or release, so the hovered and pressed looks are
        // left standing for the picture.
        if (look == 1)
            button.mouseEntered(pointerInside());
        else if (look == 2)
            button.mouseDown(pointerInside());
        else if (look == 3)
            button.setEnabled(false);
    }
}

// Off, on, off under the pointer, on and disabled.
void addToggleStates(Gallery& gallery, const ImageButtonImages& images, double x, double y, double width, double height)
{
    for (int look = 0; look < 4; ++look)
    {
        auto& toggle = gallery.add(std::make_unique<ImageToggle>(images), {x + look * (width + 8), y, width, height});
        // Look 3 is switched on here and disabled further down, which makes the disabled sample an
        // on one. Look 2 stays off, so its hover picture is the one for off.
        if (look == 1 || look == 3)
            toggle.setState(true);
        if (look == 2)
            toggle.mouseEntered(pointerInside());
        if (look == 3)
            toggle.setEnabled(false);
    }
}

// A crowd of voices scattered over the dome, some above and some below the horizon, in the
// product's colours. The same crowd every time: the numbers come from a fixed linear congruential
// sequence.
void fillDome(bv::plugin::gui::view::DomeParticleView& dome, std::size_t count)
{
    // The seed is local, so every call starts the sequence afresh: the first 100 particles of a
    // dome of 200 lie where those of a dome of 100 do.
    std::uint32_t seed = 12345u;
    const auto next = [&seed]
    {
        // Unsigned overflow wraps at 32 bits and serves as the modulus of the sequence. The low 8
        // bits, the least random ones in such a generator, are dropped; the other 24 divided by
        // 2^24 give a number from 0 to just under 1.
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    const Color palette[] = {{0.33, 0.62, 1.0, 0.75}, {1.0, 0.58, 0.22, 0.75}, {0.55, 0.9, 0.6, 0.75}};
    for (std::size_t i = 0; i < count; ++i)
    {
        // Each particle takes three numbers in this order, so one more call to next in the loop
        // would move the whole crowd. The square root favours the outer part: 0.25 becomes 0.5 and
        // gives a distance of 0.65, within a range of 0.3 to just under 1.
        const double distance = 0.3 + 0.7 * std::sqrt(next());
        // Radians from -pi to just under pi; a number of 0.75 gives pi / 2.
        const double azimuth = (2.0 * next() - 1.0) * pi;
        // From -0.27 to just under 0.63, so about three in ten particles fall below the horizon.
        const double elevation = (next() - 0.3) * 0.9;
        dome.setParticle(i, {distance, azimuth, elevation});
        dome.setParticleColour(i, palette[i % 3]);
        dome.setParticleVisible(i, true);
    }
}
} // namespace

void addImageButtonSection(Gallery& gallery)
{
    gallery.addCaption("IMAGE BUTTONS: normal, hovered, pressed, disabled", {20, 12, 400, 14});
    // The pictures go in the order down, up, down hovered, down pressed, up hovered, up pressed. A
    // plain button has no hovered or pressed variant of its down picture, hence the two empty
    // places.
    addButtonStates(gallery, {pictures::saveButtonDown, pictures::saveButtonUp, {}, {}, pictures::saveButtonUpHover},
                    20, 30, 45, 22);
    addButtonStates(
        gallery, {pictures::randomizeButtonDown, pictures::randomizeButtonUp, {}, {}, pictures::randomizeButtonUpHover},
        240, 30, 32, 22);
    addButtonStates(gallery, {pictures::helpButtonDown, pictures::helpButtonUp, {}, {}, pictures::helpButtonUpHover},
                    410, 30, 46, 22);
    addButtonStates(gallery,
                    {pictures::updateButtonDown, pictures::updateButtonUp, {}, {}, pictures::updateButtonUpHover}, 20,
                    60, 59, 22);

    gallery.addCaption("IMAGE TOGGLES: off, on, hovered, on and disabled", {20, 92, 400, 14});
    addToggleStates(gallery,
                    {pictures::bypassToggleDown, pictures::bypassToggleUp, pictures::bypassToggleDownHover,
                     pictures::bypassToggleDownPressed, pictures::bypassToggleUpHover, pictures::bypassToggleUpPressed},
                    20, 110, 22, 22);
    addToggleStates(gallery,
                    {pictures::sidechainToggleDown, pictures::sidechainToggleUp, pictures::sidechainToggleDownHover,
                     pictures::sidechainToggleDownPressed, pictures::sidechainToggleUpHover,
                     pictures::sidechainToggleUpPressed},
                    150, 110, 103, 22);
    // No hover pictures are given for either state here, so the third sample of this row has none
    // of its own to show.
    addToggleStates(gallery,
                    {pictures::addBassToggleDown,
                     pictures::addBassToggleUp,
                     {},
                     pictures::addBassToggleDownPressed,
                     {},
                     pictures::addBassToggleUpPressed},
                    20, 142, 140, 32);
    addToggleStates(gallery,
                    {pictures::soloButtonWideDown, pictures::soloButtonWideUp, pictures::soloButtonWideDownHover,
                     pictures::soloButtonWideDownPressed, pictures::soloButtonWideUpHover,
                     pictures::soloButtonWideUpPressed},
                    630, 147, 25, 18);
}

void addDomeSection(Gallery& gallery)
{
    using bv::plugin::audio::render::RenderFormat;
    using bv::plugin::gui::selector::DomeLabels;
    using bv::plugin::gui::view::DomeParticleView;

    gallery.addCaption("VOICE DOMES: Detune over 7.1.4, Multipitch over 5.1", {20, 190, 400, 14});
    // The count given to the dome and the one given to fillDome have to agree, as fillDome sets
    // particles 0 to count - 1.
    auto& detune = gallery.add(std::make_unique<DomeParticleView>(100, 112.0, 6.0), {40, 226, 240, 240});
    fillDome(detune, 100);
    // The larger frame of the labels shares the centre of the dome, (160, 346) for both. Moving
    // one means moving the other by the same amount.
    gallery.add(std::make_unique<DomeLabels>(RenderFormat::M7_1_4, 117.0, DomeLabels::Options{true, true, true}),
                {20, 206, 280, 280});

    auto& multipitch = gallery.add(std::make_unique<DomeParticleView>(200, 70.0, 5.0), {340, 266, 150, 150});
    fillDome(multipitch, 200);
    // Again concentric, around (415, 341).
    gallery.add(std::make_unique<DomeLabels>(RenderFormat::M5_1, 73.0, DomeLabels::Options{true, true, true}),
                {325, 251, 180, 180});
}

void addAnimationSection(Gallery& gallery)
{
    using bv::plugin::gui::animations::FadeAnimation;
    using bv::plugin::gui::animations::SlidingAnimation;

    gallery.addCaption("ANIMATIONS: faded in, slid 120 units right", {540, 190, 260, 14});
    auto& faded = gallery.add(std::make_unique<bv::gui::base::View>(), {540, 216, 100, 60});
    faded.setBackgroundColor({0.33, 0.62, 1.0, 1.0});
    // Starts fully transparent, so the panel appears in the picture only if the fade has run.
    faded.setAlpha(0.0);
    auto& slid = gallery.add(std::make_unique<bv::gui::base::View>(), {540, 290, 100, 60});
    slid.setBackgroundColor({1.0, 0.58, 0.22, 1.0});

    // The shared pointer takes over the created animation. The two lambdas below hold copies,
    // which keeps both animations alive after the function returns.
    auto fade =
        std::shared_ptr<FadeAnimation>(FadeAnimation::create(FadeAnimation::fadeIn, 45.0, 0.2, {&faded}, nullptr));
    auto slide = std::make_shared<SlidingAnimation>(SlidingAnimation::right, 45.0, 0.2, 120.0,
                                                    std::vector<bv::gui::base::BaseView*>{&slid}, nullptr);
    // The gallery passes its zoom to the views it places, not to animations, so the slide has to
    // be given it here.
    slide->setScale(gallery.zoom(), false);
    gallery.whenShown(
        [fade, slide]
        {
            fade->start();
            slide->start();
        });
    // Holds until both have ended; the picture would otherwise catch a panel half faded or part of
    // the way across.
    gallery.waitWhile([fade, slide] { return fade->isRunning() || slide->isRunning(); });
}

void addResizeCornerSection(Gallery& gallery)
{
    gallery.addCaption("RESIZE CORNER", {660, 510, 100, 14});
    // 770 + 30 and 526 + 30 put the grip exactly into the corner of the 800 x 556 page.
    gallery.add(std::make_unique<bv::plugin::gui::ResizeCorner>("Velmora", 800.0, 556.0), {770, 526, 30, 30});
}
} // namespace bv::gallery
