/*
 * Builds the help strip from fixed tables of link texts and positions, and turns button clicks
 * into browser pages or delegate calls. The constructor makes one button per link and stores it in
 * a map under its link number; layout, caption scaling, hover colours and link clicks all rely on
 * that map. Most links hand an address to openLink, which has the last word on what reaches the
 * browser. The support request is composed at the moment of the click: system facts become text,
 * then Base64, then a percent-encoded query value.
 */
#include "bv/plugin/gui/HelpScreen.h"

#include "bv/core/io/TextUtilities.h"
#include "bv/core/system/Browser.h"
#include "bv/core/system/SystemInfo.h"
#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/FontType.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/plugin/gui/HelpScreenDelegate.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace bv::plugin::gui
{
namespace
{
namespace pictures = bv::gui::base::pictures;
using bv::core::ui::Color;
using bv::core::ui::Rect2D;
using bv::gui::controls::Button;

struct LinkText
{
    const char* caption;
    const char* help;
};

// Indexed by the Link values, so the rows must keep the order of that enum, as must those of
// linkOrigins. The help texts of Tutorials and Manual end in a blank because the constructor
// appends the product name to them.
constexpr LinkText linkTexts[HelpScreen::linkCount] = {
    {"Visit our Website >", "Visit Website,,Visit Brevant website"},
    {"Watch Tutorials >", "Watch Tutorials,,Watch tutorials on ideas to use "},
    {"Read Manual >", "Read Manual,,Read "},
    {"Request Support >", "Request Support,,Get support by creating a support ticket"},
    {"Forum >", "Visit Forum,,Visit Brevant forum"},
    {"Check for Updates >", "Check for Updates,,Check if there is a newer version to download"},
};

// Units: three columns of two links, each 120 x 20.
constexpr double linkOrigins[HelpScreen::linkCount][2] = {{200, 28}, {200, 46}, {320, 28},
                                                          {320, 46}, {440, 28}, {440, 46}};

const Color screenColour = Color::fromBytes(15, 15, 15, 1.0);
const Color dividerColour{0.575, 0.575, 0.6, 0.5};

// Only text is lowered before the comparison, so prefix must be given in lower case. The size test
// comes first: a text shorter than the prefix never matches.
bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && core::io::toLowerCase(text.substr(0, prefix.size())) == prefix;
}

// Takes off every slash at the end, so "site//" gives "site"; a text of slashes alone ends up
// empty, which the loop's empty test allows for.
std::string withoutTrailingSlashes(std::string site)
{
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site;
}

// Gives exactly one slash at the end however many the site had. An empty site stays empty instead
// of becoming "/".
std::string rootPage(const std::string& site)
{
    const auto trimmed = withoutTrailingSlashes(site);
    return trimmed.empty() ? std::string() : trimmed + "/";
}

std::string memoryText(double gigabytes)
{
    std::ostringstream text;
    // The classic locale keeps the decimal point a "." whatever global locale the host has set;
    // 15.96 gives "16.0".
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(1) << gigabytes;
    return text.str();
}

// The framework names Linux without its version; the kernel release tells the support desk which one.
std::string operatingSystemText()
{
    auto name = core::system::getOperatingSystemName();
    const auto release = core::system::getKernelRelease();
    if (name == "Linux" && !release.empty())
        name += " " + release;
    return name;
}
} // namespace

const Color HelpScreen::linkColour{0.675, 0.675, 0.7, 1.0};
const Color HelpScreen::linkHoverColour{0.875, 0.875, 0.9, 1.0};

HelpScreen::SystemFacts HelpScreen::SystemFacts::current()
{
    // Aggregate initialization: the values must stand in the order in which SystemFacts declares
    // its fields.
    return {operatingSystemText(), core::system::getCpuDescription(), core::system::getNumLogicalCpus(),
            core::system::getTotalMemoryGB()};
}

// The two page addresses are read from the links parameter, not from the addresses member: members
// are built in declaration order, and addresses comes last.
HelpScreen::HelpScreen(HelpScreenDelegate* screenDelegate, const HelpScreenInfo& info, const HelpScreenLinks& links)
    : delegate(screenDelegate), manualAddress(rootPage(links.webSite)), tutorialsAddress(rootPage(links.webSite)),
      font(12.0, bv::gui::base::MontserratSemiBold), screenInfo(info), addresses(links)
{
    setBackgroundColor(screenColour);

    logo.setDrawsBackground(false);
    logo.setImage(pictures::helpScreenLogo);
    addSubview(&logo);

    caption1.setText(screenInfo.spacedProductName);
    caption1.setColor({0.675, 0.675, 0.7, 0.5});
    caption1.setFont({font.getSize() * 0.8, font.getType()});
    addSubview(&caption1);
    caption2.setText(screenInfo.spacedVersionAndFormat);
    caption2.setColor({0.675, 0.675, 0.7, 0.4});
    caption2.setFont({font.getSize() * 0.75, font.getType()});
    addSubview(&caption2);

    for (int link = 0; link < linkCount; ++link)
    {
        auto button = std::make_unique<Button>();
        button->setFrameless();
        button->setTitle(linkTexts[link].caption);
        button->setCaptionFont(font);
        button->setCaptionColor(linkColour);
        std::string help = linkTexts[link].help;
        if (link == Tutorials)
            help += screenInfo.productName;
        else if (link == Manual)
            help += screenInfo.productName + " manual";
        button->setTooltip(help);
        button->setDelegate(this);
        addSubview(button.get());
        // Moving the pointer into the map leaves the button itself where it is, so the address
        // handed to addSubview stays valid, and linkNumber can later find the button by it.
        linkButtons.emplace(link, std::move(button));
    }

    closeButton.setFrameless();
    closeButton.setImage(pictures::closeButtonNormal, bv::gui::controls::ButtonImageKind::Normal);
    closeButton.setImage(pictures::closeButtonOn, bv::gui::controls::ButtonImageKind::Hover);
    closeButton.setImage(pictures::closeButtonPressed, bv::gui::controls::ButtonImageKind::On);
    closeButton.setDelegate(this);
    addSubview(&closeButton);
}

HelpScreen::~HelpScreen() = default;

std::string HelpScreen::supportText(const HelpScreenInfo& info, const SystemFacts& facts)
{
    const std::string plugin = info.productName + " " + info.version + " " + info.formatName;
    std::string text = "OS: " + facts.operatingSystem + "\nCPU: " + facts.cpu + " (" +
                       std::to_string(facts.logicalCpus) + " cores)\nRAM: " + memoryText(facts.memoryGB) +
                       " GB\nPlugin version: " + plugin + "\nHost: " + info.hostName;
    // The line appears only when the optional is set; a set but empty text still adds its label.
    if (info.extraInfo)
        text += "\nExtra info: " + *info.extraInfo;
    return text;
}

std::string HelpScreen::supportRequestAddress(const HelpScreenInfo& info, const SystemFacts& facts,
                                              const std::string& supportSite)
{
    // The path appended below starts with its own slash, so those at the end of the site go first.
    // Without a site the result is empty, and openLink opens nothing for it.
    const auto site = withoutTrailingSlashes(supportSite);
    if (site.empty())
        return {};
    const std::string subject;
    // Base64 holds "+", "/" and "=", which a query would read as a blank and as separators.
    return site + "/support/request?info=" + percentEncode(core::io::base64Encode(supportText(info, facts))) +
           "&subject=" + percentEncode(subject);
}

std::string HelpScreen::percentEncode(const std::string& text)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    // The longest result is three characters per byte, so the loop never has to reallocate.
    encoded.reserve(text.size() * 3);
    for (const char c : text)
    {
        // Where char is signed, a byte from 0x80 up would be negative and its shift would give a
        // negative index into hexDigits; as unsigned char both halves lie in 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved)
        {
            encoded += c;
            continue;
        }
        encoded += '%';
        // High half first: "+" is 0x2B, so 2 and 11 pick "2" and "B" for "%2B".
        encoded += hexDigits[byte >> 4];
        encoded += hexDigits[byte & 0x0f];
    }
    return encoded;
}

void HelpScreen::buttonClicked(Button* button)
{
    // The close button is not in linkButtons, so it is told apart by its address before the link
    // numbers are looked up.
    if (button == &closeButton)
    {
        if (delegate != nullptr)
            delegate->closeHelpScreen();
        return;
    }
    switch (linkNumber(button))
    {
    case WebSite:
        // The first link always leads to the configured site's root, while the tutorials and
        // manual addresses can be replaced through their setters.
        openLink(rootPage(addresses.webSite));
        break;
    case Tutorials:
        openLink(tutorialsAddress);
        break;
    case Manual:
        openLink(manualAddress);
        break;
    case SupportRequest:
        openLink(supportRequestAddress(screenInfo, SystemFacts::current(), addresses.supportSite));
        break;
    case Forum:
        openLink(addresses.forum);
        break;
    case CheckForUpdates:
        if (delegate != nullptr)
            delegate->checkForUpdates();
        break;
    default:
        break;
    }
}

void HelpScreen::buttonMouseEntered(Button* button)
{
    // The close button reports here too, but its number is -1: it changes its look by its own
    // hover image, not by a caption colour.
    if (linkNumber(button) >= 0)
        button->setCaptionColor(linkHoverColour);
}

void HelpScreen::buttonMouseExited(Button* button)
{
    if (linkNumber(button) >= 0)
        button->setCaptionColor(linkColour);
}

void HelpScreen::draw(bv::gui::base::GraphicsContext& context)
{
    if (isHidden())
        return;
    const double s = scale();
    context.setColor(screenColour);
    context.fillRect(bounds());
    context.setColor(dividerColour);
    // The divider is given in unscaled units and multiplied by the scale here. It stands between
    // the last link column, which ends at 440 + 120 = 560, and the captions at 618; a height of 80
    // at scale 2 gives a line from y = 40 to 120.
    context.drawAlignedLine(static_cast<float>(588.0 * s), static_cast<float>(20.0 * s), static_cast<float>(588.0 * s),
                            static_cast<float>((unscaledFrame().height - 20.0) * s), static_cast<float>(s));
}

void HelpScreen::setUnscaledFrame(const Rect2D& newFrame)
{
    BaseView::setUnscaledFrame(newFrame);
    logo.setUnscaledFrame({30.0, 30.0, 127.5, 34.0});
    caption1.setUnscaledFrame({618.0, 30.0, 150.0, 20.0});
    caption2.setUnscaledFrame({618.0, 44.0, 150.0, 20.0});
    for (auto& [link, button] : linkButtons)
        button->setUnscaledFrame({linkOrigins[link][0], linkOrigins[link][1], 120.0, 20.0});
    // Only the close button follows the width, its right edge 10 units inside: a width of 800 puts
    // it at x = 770.
    closeButton.setUnscaledFrame({newFrame.width - 30.0, 10.0, 20.0, 20.0});
}

void HelpScreen::setScale(double newScale)
{
    if (newScale != scale())
        BaseView::setScale(newScale);
    // The subviews get the scale even when the screen already has it.
    const auto children = subviews();
    for (auto* subview : children)
        subview->setScale(newScale);
    for (auto& [link, button] : linkButtons)
        button->setCaptionFont({font.getSize() * newScale, font.getType()});
}

void HelpScreen::openLink(const std::string& address)
{
    std::string secure = address;
    if (startsWithIgnoringCase(secure, "http://"))
        secure = "https://" + secure.substr(7);
    if (!startsWithIgnoringCase(secure, "https://"))
        return;
    core::system::openUrlInBrowser(secure);
}

// Compares addresses only and never dereferences the argument; -1 means that it is none of the
// link buttons.
int HelpScreen::linkNumber(const Button* button) const
{
    for (const auto& [link, linkButton] : linkButtons)
        if (linkButton.get() == button)
            return link;
    return -1;
}
} // namespace bv::plugin::gui
