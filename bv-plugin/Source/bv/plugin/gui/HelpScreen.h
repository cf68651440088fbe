#pragma once

#include "bv/core/ui/Font.h"
#include "bv/gui/base/View.h"
#include "bv/gui/controls/Button.h"
#include "bv/gui/controls/ButtonDelegate.h"
#include "bv/gui/controls/ImageView.h"
#include "bv/gui/controls/TextLabel.h"
#include "bv/plugin/gui/HelpScreenInfo.h"
#include "bv/plugin/gui/HelpScreenLinks.h"

#include <map>
#include <memory>
#include <string>

namespace bv::plugin::gui
{
class HelpScreenDelegate;

// The strip that slides over the editor from its help button: the maker's logo, six links (web site,
// tutorials, manual, support request, forum, check for updates), the product name and version in two
// caption lines, and a close button. The links open pages in the system's browser, always over
// https; the support request carries a Base64 description of this system (operating system,
// processor, cores, memory, plug-in version and host, nothing else), percent-encoded so that it
// reaches the page unchanged.
//
// Message thread only.
class HelpScreen : public bv::gui::base::View, public bv::gui::controls::ButtonDelegate
{
public:
    enum Link
    {
        WebSite = 0,
        Tutorials = 1,
        Manual = 2,
        SupportRequest = 3,
        Forum = 4,
        CheckForUpdates = 5
    };
    static constexpr int linkCount = 6;

    // The facts of this machine that a support request tells.
    struct SystemFacts
    {
        std::string operatingSystem;
        std::string cpu;
        int logicalCpus = 0;
        // ((installed memory in MiB) + 1) / 1024.
        double memoryGB = 0.0;

        static SystemFacts current();
    };

    HelpScreen(HelpScreenDelegate* delegate, const HelpScreenInfo& info,
               const HelpScreenLinks& links = HelpScreenLinks::configured());
    ~HelpScreen() override;

    HelpScreen(const HelpScreen&) = delete;
    HelpScreen& operator=(const HelpScreen&) = delete;

    // Both start as the web site's root page.
    void setManualLink(const std::string& address) { manualAddress = address; }
    void setTutorialsLink(const std::string& address) { tutorialsAddress = address; }
    const std::string& manualLink() const { return manualAddress; }
    const std::string& tutorialsLink() const { return tutorialsAddress; }

    // The text a support request describes this system with, and the request's address on the
    // support site (empty when there is none).
    static std::string supportText(const HelpScreenInfo& info, const SystemFacts& facts);
    static std::string supportRequestAddress(const HelpScreenInfo& info, const SystemFacts& facts,
                                             const std::string& supportSite);
    // Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX.
    static std::string percentEncode(const std::string& text);

    // --- ButtonDelegate
    void buttonClicked(bv::gui::controls::Button* button) override;
    void buttonMouseEntered(bv::gui::controls::Button* button) override;
    void buttonMouseExited(bv::gui::controls::Button* button) override;

    // --- BaseView operations
    void draw(bv::gui::base::GraphicsContext& context) override;
    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;

    // --- Parts, for the owner and for tests
    bv::gui::controls::Button& linkButton(int link) { return *linkButtons.at(link); }
    bv::gui::controls::Button& closeButtonView() { return closeButton; }
    const bv::gui::controls::TextLabel& captionLine1() const { return caption1; }
    const bv::gui::controls::TextLabel& captionLine2() const { return caption2; }
    const bv::gui::controls::ImageView& logoView() const { return logo; }

    static const core::ui::Color linkColour;
    static const core::ui::Color linkHoverColour;

private:
    // Plain http is taken to https; anything else that is no https address opens nothing.
    static void openLink(const std::string& address);
    int linkNumber(const bv::gui::controls::Button* button) const;

    HelpScreenDelegate* delegate;
    std::string manualAddress;
    std::string tutorialsAddress;
    core::ui::Font font;
    bv::gui::controls::ImageView logo;
    bv::gui::controls::TextLabel caption1;
    bv::gui::controls::TextLabel caption2;
    HelpScreenInfo screenInfo;
    bv::gui::controls::Button closeButton;
    std::map<int, std::unique_ptr<bv::gui::controls::Button>> linkButtons;
    HelpScreenLinks addresses;
};
} // namespace bv::plugin::gui
