/*
 * Shares one title label and one description label between two texts, the help text last set and
 * the resting notice. setText only stores its text and starts a delay; timerCallback later makes
 * the switch, and also turns the notice's pages and blinks the update button, telling the three
 * timers apart by address. pendingText decides who may use the labels: the notice is put there
 * only while it is empty. Pages depend on measured pixel widths, so a new notice sentence, frame
 * or scale divides the notice again before it is shown.
 */
#include "bv/plugin/gui/InfoBar.h"

#include "bv/core/system/Browser.h"
#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/FontType.h"
#include "bv/gui/base/TextAttributes.h"
#include "bv/plugin/gui/InfoBarDelegate.h"
#include "bv/plugin/update/UpdateAddress.h"

#include <functional>

namespace bv::plugin::gui
{
namespace
{
namespace pictures = bv::gui::base::pictures;
using bv::core::ui::Color;
using bv::core::ui::Rect2D;

// Two characters long; showHelpText steps over it with a literal 2, so the two must change
// together.
const char* const helpSeparator = ",,";

// Both buttons of the bar have a normal, a pressed and a hovered picture.
ImageButtonImages buttonImages(const bv::gui::base::EmbeddedImage& down, const bv::gui::base::EmbeddedImage& up,
                               const bv::gui::base::EmbeddedImage& upHover)
{
    ImageButtonImages images;
    images.down = down;
    images.up = up;
    images.upHover = upHover;
    return images;
}
} // namespace

InfoBar::InfoBar(InfoBarDelegate* barDelegate) : InfoBar(barDelegate, std::string(getConfiguredWebSite())) {}

InfoBar::InfoBar(InfoBarDelegate* barDelegate, std::string downloadSite)
    : delegate(barDelegate), helpButton(std::make_unique<ImageButton>(buttonImages(
                                 pictures::helpButtonDown, pictures::helpButtonUp, pictures::helpButtonUpHover))),
      updateButton(std::make_unique<ImageButton>(
          buttonImages(pictures::updateButtonDown, pictures::updateButtonUp, pictures::updateButtonUpHover))),
      blinkTimer(this), textTimer(this), pageTimer(this), labelFont(13.0, bv::gui::base::MontserratSemiBold),
      acceptedDownloadSite(std::move(downloadSite))
{
    setBackgroundColor(Color(15.0 / 255.0, 15.0 / 255.0, 15.0 / 255.0, 1.0));
    setOpaque(true);

    icon.setDrawsBackground(false);
    icon.setImage(pictures::infoBarIcon);
    icon.setHidden(true);
    titleLabel.setColor(Color(0.575, 0.575, 0.6, 1.0));
    titleLabel.setFont(labelFont);
    descriptionLabel.setColor(Color(0.575, 0.575, 0.6, 0.5));
    descriptionLabel.setFont(labelFont);

    helpButton->setDelegate(this);
    helpButton->setTooltip("Help,,Access the manual, create support tickets, watch tutorials and check other "
                           "support materials");
    updateButton->setDelegate(this);
    updateButton->setTooltip("Update available,,Download and install the latest version");
    // Stays hidden until the first blink tick, one blinkPeriodSeconds after showUpdateAvailable.
    updateButton->setHidden(true);

    // The views are added by pointer and stay owned by this object's members.
    addSubview(&icon);
    addSubview(&titleLabel);
    addSubview(&descriptionLabel);
    addSubview(updateButton.get());
    addSubview(helpButton.get());
}

InfoBar::~InfoBar() = default;

void InfoBar::setText(const std::string& helpText)
{
    // The same text again leaves the delay alone, so repeated calls for one view do not start it
    // anew.
    if (helpText == pendingText)
        return;
    pendingText = helpText;
    // An empty text waits as well; timerCallback then finds pendingText empty and puts the notice
    // back.
    textTimer.startOnce(textDelaySeconds);
}

void InfoBar::addNotice(const std::string& sentence)
{
    if (sentence.empty())
        return;
    if (!noticeText.empty())
        noticeText += ' ';
    noticeText += sentence;
    // Dividing again also returns to the first page, even if a later one was on show.
    paginateNotice();
    if (pendingText.empty())
    {
        showRestingText();
        repaint();
    }
}

double InfoBar::textWidth(const std::string& text) const
{
    bv::gui::base::TextAttributes measuring;
    // labelFont keeps its unscaled size of 13, so the scale is applied here: at scale 2 the text
    // is measured at size 26.
    measuring.setFont({labelFont.getSize() * scale(), labelFont.getType()});
    return text.empty() ? 0.0 : measuring.measure(text).width;
}

namespace
{
std::string pageTitle(std::size_t page, std::size_t pageCount)
{
    std::string title(InfoBar::noticeTitle);
    // The page counts from zero: page 0 of 3 gives "Note 1/3   |", while a single page gives "Note
    // |".
    if (pageCount > 1)
        title += " " + std::to_string(page + 1) + "/" + std::to_string(pageCount);
    return title + "   |";
}

// The longest run of whole words from the start of the text that fits; a word wider than the room
// by itself (a long path) is cut where the room ends.
std::size_t fittingLength(std::string_view text, double room, const std::function<double(std::string_view)>& width)
{
    // Tries the end of each word in turn. For "one two three" with room for eight equally wide
    // characters, 3 and 7 fit and 13 does not, so 7 is returned and the space after "two" is left
    // to the caller.
    std::size_t fits = 0;
    for (std::size_t end = text.find(' '); fits < text.size(); end = text.find(' ', end + 1))
    {
        const std::size_t candidate = end == std::string_view::npos ? text.size() : end;
        if (width(text.substr(0, candidate)) > room)
            break;
        fits = candidate;
        if (end == std::string_view::npos)
            break;
    }
    if (fits > 0)
        return fits;
    // At least one byte is taken even if it does not fit; otherwise the loop in paginateNotice
    // would get no shorter text and not end.
    std::size_t cut = 1;
    while (cut < text.size() && width(text.substr(0, cut + 1)) <= room)
        ++cut;
    // Never inside a UTF-8 sequence.
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        ++cut;
    return cut;
}
} // namespace

void InfoBar::paginateNotice()
{
    pages.clear();
    page = 0;
    // Stopped before anything is decided, so a notice that now fits on one page, or is empty, does
    // not keep turning.
    pageTimer.stop();
    if (noticeText.empty())
        return;
    const double s = scale();
    // 41 and 150 are the margins layoutDescription uses and must match it. A bar 800 wide at scale
    // 1 leaves 609 pixels for the title and the description together.
    const double roomBesides = unscaledFrame().width * s - 41.0 * s - 150.0 * s;
    const auto width = [this](std::string_view text) { return textWidth(std::string(text)); };
    // A bar with no room yet, such as one without a frame, keeps the whole notice as one page; the
    // next frame or scale divides it again.
    if (roomBesides <= 0.0 || width(noticeText) <= roomBesides - textWidth(pageTitle(0, 1)))
    {
        pages.push_back(noticeText);
        return;
    }
    // Room for the widest title a page may get.
    const double room = roomBesides - textWidth(pageTitle(98, 99));
    std::string_view rest = noticeText;
    while (!rest.empty())
    {
        const std::size_t length = fittingLength(rest, room, width);
        pages.emplace_back(rest.substr(0, length));
        rest.remove_prefix(length);
        // The spaces at a break are dropped, so the next page starts with a word.
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
    }
    pageTimer.startRepeating(noticePageSeconds);
}

void InfoBar::showRestingText()
{
    const bool hasNotice = !pages.empty();
    titleLabel.setText(hasNotice ? pageTitle(page, pages.size()) : std::string());
    descriptionLabel.setText(hasNotice ? pages[page] : std::string());
    // Comes after the texts are set, because the description starts where the title's measured
    // width ends.
    layoutDescription();
    icon.setHidden(!hasNotice);
}

void InfoBar::setDownloadUrl(const std::string& url)
{
    // Kept as given; the check happens at the click, and with an empty or refused address the
    // click does nothing.
    downloadUrl = url;
}

void InfoBar::showUpdateAvailable()
{
    // exchange returns the former value, so only the first call gets past this line to start the
    // blink.
    if (updateShown.exchange(true))
        return;
    blinkTimer.startRepeating(blinkPeriodSeconds);
}

void InfoBar::timerCallback(bv::gui::time::Timer* timer)
{
    if (timer == &textTimer)
    {
        // Reads the text as it is now, not as it was when the delay began.
        if (!pendingText.empty())
        {
            showHelpText(pendingText);
            layoutDescription();
            icon.setHidden(false);
        }
        else
        {
            showRestingText();
        }
        repaint();
    }
    else if (timer == &pageTimer)
    {
        // The page advances behind a help text too, so the notice may come back on a later page
        // than it left.
        if (pages.size() > 1)
            page = (page + 1) % pages.size();
        if (pendingText.empty())
        {
            showRestingText();
            repaint();
        }
    }
    else if (timer == &blinkTimer)
    {
        // The first tick makes the button visible; from then on the ticks alternate its opacity
        // between 1.0 and 0.2. The exact comparison works because these are the two values the bar
        // sets.
        updateButton->setHidden(false);
        updateButton->setAlpha(updateButton->alpha() == 1.0 ? dimmedNoticeOpacity : 1.0);
    }
}

void InfoBar::imageButtonClicked(ImageButton& button, const ModifierKeys&)
{
    if (&button == updateButton.get())
    {
        // The address came from the network and may have been replaced since it was checked: only an
        // https page on the web site's own host is ever handed to the browser.
        if (!downloadUrl.empty() && isAcceptedDownloadAddress(downloadUrl, acceptedDownloadSite))
            core::system::openUrlInBrowser(downloadUrl);
    }
    else if (&button == helpButton.get())
    {
        if (delegate != nullptr)
            delegate->helpButtonClicked();
    }
}

void InfoBar::imageButtonEntered(ImageButton& button)
{
    // Without the check for a shown update, the matching test in imageButtonExited would let a
    // passing pointer start the blink with no update found.
    if (&button != updateButton.get() || !updateShown.load())
        return;
    // The notice holds still at full opacity under the pointer; imageButtonExited sets it blinking
    // again.
    blinkTimer.stop();
    updateButton->setAlpha(1.0);
}

void InfoBar::imageButtonExited(ImageButton& button)
{
    if (&button != updateButton.get() || !updateShown.load())
        return;
    blinkTimer.startRepeating(blinkPeriodSeconds);
}

void InfoBar::applyScale(double factor)
{
    setFrame(unscaledFrame() * factor);
    layoutDescription();
}

void InfoBar::notePagesForNewSize()
{
    if (noticeText.empty())
        return;
    // Runs even behind a help text, so that the pages already fit when the notice returns; only
    // the labels are left alone then.
    paginateNotice();
    if (pendingText.empty())
        showRestingText();
}

void InfoBar::setUnscaledFrame(const Rect2D& newFrame)
{
    // Positions are in unscaled units, the right-hand ones counted from the right edge. With a
    // width of 800 the help button spans 719 to 765 and the update button 655 to 714, while
    // layoutDescription ends the description at 650.
    BaseView::setUnscaledFrame(newFrame);
    const double w = newFrame.width;
    const double h = newFrame.height;
    helpButton->setUnscaledFrame({w - 81.0, (h - 22.0) / 2.0, 46.0, 22.0});
    updateButton->setUnscaledFrame({w - 145.0, (h - 22.0) / 2.0, 59.0, 22.0});
    icon.setUnscaledFrame({10.0, (h - 11.0) / 2.0, 11.0, 11.0});
    titleLabel.setUnscaledFrame({31.0, (h - 16.0) / 2.0, w - 190.0, 16.0});
    notePagesForNewSize();
}

void InfoBar::setScale(double newScale)
{
    if (newScale != scale())
        BaseView::setScale(newScale);
    // The views first: a label scales its own font by the change of scale, and the bar's font is set
    // after that so that it ends at 13 x scale rather than being scaled twice.
    titleLabel.setScale(newScale);
    icon.setScale(newScale);
    helpButton->setScale(newScale);
    updateButton->setScale(newScale);
    // Computed from labelFont, which stays at 13, so repeated zooming does not add up: scale 1.5
    // gives 19.5 whatever the scale was before.
    const core::ui::Font scaledFont(labelFont.getSize() * newScale, labelFont.getType());
    titleLabel.setFont(scaledFont);
    descriptionLabel.setFont(scaledFont);
    titleLabel.repaint();
    descriptionLabel.repaint();
    // The title's width changes with its font.
    layoutDescription();
    notePagesForNewSize();
}

void InfoBar::showHelpText(const std::string& helpText)
{
    // Only the first separator splits: "Help,,Access" becomes the title "Help   |" and the
    // description "Access". A text without one leaves both labels as they were.
    const auto separator = helpText.find(helpSeparator);
    if (separator == std::string::npos)
        return;
    titleLabel.setText(helpText.substr(0, separator) + "   |");
    descriptionLabel.setText(helpText.substr(separator + 2));
}

void InfoBar::layoutDescription()
{
    const double s = scale();
    const double w = unscaledFrame().width;
    const double h = unscaledFrame().height;
    bv::gui::base::TextAttributes measuring;
    measuring.setFont({labelFont.getSize() * s, labelFont.getType()});
    const double titleWidth = titleLabel.text().empty() ? 0.0 : measuring.measure(titleLabel.text()).width;
    // The title is measured in scaled pixels already, so only the margins are multiplied. At scale
    // 2, a width of 800 and a title of 140 pixels, the description starts at 222 and is 1600 - 222
    // - 300 = 1078 wide.
    const double left = 41.0 * s + titleWidth;
    descriptionLabel.setFrame({left, (h - 16.0) / 2.0 * s, w * s - left - 150.0 * s, 16.0 * s});
}
} // namespace bv::plugin::gui
