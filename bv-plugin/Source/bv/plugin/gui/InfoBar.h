#pragma once

#include "bv/core/ui/Font.h"
#include "bv/gui/base/View.h"
#include "bv/gui/controls/ImageView.h"
#include "bv/gui/controls/TextLabel.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"
#include "bv/plugin/gui/ImageButton.h"
#include "bv/plugin/gui/ImageButtonDelegate.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bv::plugin::gui
{
class InfoBarDelegate;

// The strip along the bottom of the editor: the help text of the view under the pointer as a title
// and a description (shown 100 ms after the pointer settles, so that sweeping over many views does
// not relayout the bar for each), a help button, and, once an update check found a newer version, a
// blinking update notice that opens the download page. A notice for the user (a settings file or
// preset that could not be read) stands in the bar whenever the pointer is over nothing with a help
// text, for as long as the bar lives; one longer than the bar has room for is shown a page at a time,
// each page whole words that fit, the next one every noticePageSeconds ("Note 1/3   |").
//
// The download address comes from the network through the update check: the notice opens it only if,
// at the click, it is an https address on the configured web site's host without blanks or control
// characters.
//
// Message thread only; the owner hands the update-check result over to it before calling
// setDownloadUrl and showUpdateAvailable. The notice's started flag is atomic, so a repeated call
// never restarts the blink.
class InfoBar : public bv::gui::base::View, public bv::gui::time::TimerDelegate, public ImageButtonDelegate
{
public:
    // downloadSite: the site whose host a download address must be on; the configured web site by
    // default.
    explicit InfoBar(InfoBarDelegate* delegate);
    InfoBar(InfoBarDelegate* delegate, std::string downloadSite);
    ~InfoBar() override;

    InfoBar(const InfoBar&) = delete;
    InfoBar& operator=(const InfoBar&) = delete;

    // The help text (title ",," description) of the view under the pointer; empty for a view without.
    void setText(const std::string& helpText);
    // Adds a sentence to the notice and shows it unless a help text is shown.
    void addNotice(const std::string& sentence);
    const std::string& notice() const { return noticeText; }
    // The pages of the notice as the bar's width and scale divide it, and the one shown.
    const std::vector<std::string>& noticePages() const { return pages; }
    std::size_t noticePage() const { return page; }
    bv::gui::time::Timer& noticePageTimer() { return pageTimer; }
    void setDownloadUrl(const std::string& url);
    void showUpdateAvailable();

    // --- TimerDelegate: the help-text delay and the blink of the notice.
    void timerCallback(bv::gui::time::Timer* timer) override;

    // --- ImageButtonDelegate
    void imageButtonClicked(ImageButton& button, const ModifierKeys& modifiers) override;
    void imageButtonEntered(ImageButton& button) override;
    void imageButtonExited(ImageButton& button) override;

    // --- BaseView operations
    void applyScale(double factor) override;
    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;

    // --- Parts, for the owner and for tests
    const bv::gui::controls::ImageView& iconView() const { return icon; }
    const bv::gui::controls::TextLabel& title() const { return titleLabel; }
    const bv::gui::controls::TextLabel& description() const { return descriptionLabel; }
    ImageButton& helpImageButton() { return *helpButton; }
    ImageButton& updateImageButton() { return *updateButton; }
    bv::gui::time::Timer& helpTextTimer() { return textTimer; }
    bv::gui::time::Timer& updateBlinkTimer() { return blinkTimer; }
    const std::string& downloadAddress() const { return downloadUrl; }
    bool isUpdateShown() const { return updateShown.load(); }

    static constexpr std::string_view noticeTitle = "Note";
    static constexpr float textDelaySeconds = 0.1f;
    static constexpr float blinkPeriodSeconds = 1.0f;
    static constexpr double dimmedNoticeOpacity = 0.2;
    static constexpr float noticePageSeconds = 4.0f;

private:
    void showHelpText(const std::string& helpText);
    // The notice's current page, or nothing when there is none.
    void showRestingText();
    // Divides the notice into pages that fit beside their title at the present width and scale.
    void paginateNotice();
    // The pages again for a new width or scale, the first shown.
    void notePagesForNewSize();
    double textWidth(const std::string& text) const;
    void layoutDescription();

    InfoBarDelegate* delegate;
    bv::gui::controls::ImageView icon;
    bv::gui::controls::TextLabel titleLabel;
    bv::gui::controls::TextLabel descriptionLabel;
    std::unique_ptr<ImageButton> helpButton;
    std::unique_ptr<ImageButton> updateButton;
    bv::gui::time::Timer blinkTimer;
    std::atomic<bool> updateShown{false};
    std::string downloadUrl;
    bv::gui::time::Timer textTimer;
    std::string pendingText;
    std::string noticeText;
    std::vector<std::string> pages;
    std::size_t page = 0;
    bv::gui::time::Timer pageTimer;
    core::ui::Font labelFont;
    std::string acceptedDownloadSite;
};
} // namespace bv::plugin::gui
