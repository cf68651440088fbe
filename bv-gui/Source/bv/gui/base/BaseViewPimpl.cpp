/*
 * Carries the framework's callbacks for one component into the view tree. Painting and file drags
 * go to the attached view, while modifier keys and focus changes go to the KeyboardManager, which
 * works with the window's root view. The text-input methods ask the current first responder
 * instead, so their answers do not depend on which view's component is asked. The view pointer can
 * be null, so each callback that uses it tests it first and then does nothing or answers false.
 */
#include "bv/gui/base/BaseViewPimpl.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/JuceComponent.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/TextInputClient.h"

#include <algorithm>
#include <limits>

namespace bv::gui::base
{
using core::concurrency::Singleton;

namespace
{
// The id must match the one deleteLater posts; handleCommandMessage ignores every other id.
constexpr int deleteLaterCommand = -1;

// Clamps while still in 64 bits, so the cast cannot wrap: -3 becomes 0, and anything above the
// largest int becomes that int.
int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}
} // namespace

BaseView::Pimpl::Pimpl()
{
    // The MouseManager routes the mouse for the whole desktop; the component must not take clicks.
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::IBeamCursor);
}

BaseView::Pimpl::~Pimpl() = default;

// Keeps the framework's order; toStdString yields UTF-8, which FileList requires.
FileList BaseView::Pimpl::toFileList(const juce::StringArray& files)
{
    FileList list;
    list.reserve(static_cast<std::size_t>(files.size()));
    for (const auto& file : files)
        list.push_back(file.toStdString());
    return list;
}

void BaseView::Pimpl::paint(juce::Graphics& g)
{
    if (view == nullptr)
        return;
    GraphicsContext::paint(g,
                           [this](GraphicsContext& context)
                           {
                               // Gives draw a known starting colour: a view that sets none paints
                               // in opaque black.
                               context.setColor(core::ui::Color(0.0, 0.0, 0.0, 1.0));
                               view->draw(context);
                               view->drawImageLayers(context);
                           });
}

void BaseView::Pimpl::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    // Deliberately not passed on to the parent component: one change makes one key event.
    if (view == nullptr)
        return;
    if (const auto keyboard = Singleton::get<KeyboardManager>())
        keyboard->handleKeyEvent(JuceComponent::toViewKeyEvent(modifiers));
}

void BaseView::Pimpl::focusGained(FocusChangeType)
{
    if (view == nullptr)
        return;
    // Focus counts for the whole window, so the root is passed whichever view's component gained
    // it.
    if (const auto keyboard = Singleton::get<KeyboardManager>())
        keyboard->makeKeyWindowOf(view->root());
}

void BaseView::Pimpl::focusLost(FocusChangeType)
{
    if (view == nullptr)
        return;
    if (const auto keyboard = Singleton::get<KeyboardManager>())
        keyboard->resignKeyWindowOf(view->root());
}

// Deleting from a message lets the callback that asked for it return first. deleteNow may destroy
// this component along with its view, so nothing may touch members after the call.
void BaseView::Pimpl::handleCommandMessage(int commandId)
{
    // The framework drops the message when this component is gone before it arrives.
    if (commandId == deleteLaterCommand && view != nullptr)
        view->deleteNow();
}

bool BaseView::Pimpl::isInterestedInFileDrag(const juce::StringArray& files)
{
    return view != nullptr && view->isInterestedInFileDrag(toFileList(files));
}

void BaseView::Pimpl::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    if (view != nullptr)
        view->fileDragEnter(toFileList(files), {double(x), double(y)});
}

void BaseView::Pimpl::fileDragMove(const juce::StringArray& files, int x, int y)
{
    if (view != nullptr)
        view->fileDragMove(toFileList(files), {double(x), double(y)});
}

void BaseView::Pimpl::fileDragExit(const juce::StringArray& files)
{
    if (view != nullptr)
        view->fileDragExit(toFileList(files));
}

void BaseView::Pimpl::filesDropped(const juce::StringArray& files, int x, int y)
{
    if (view != nullptr)
        view->filesDropped(toFileList(files), {double(x), double(y)});
}

// Without a view, files and canMoveFiles stay as the caller set them.
bool BaseView::Pimpl::shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails& details,
                                                           juce::StringArray& files, bool& canMoveFiles)
{
    if (view == nullptr)
        return false;
    const core::ui::Point2D position{double(details.localPosition.x), double(details.localPosition.y)};
    return view->shouldDropFilesWhenDraggingExternally(position, files, canMoveFiles);
}

// Looked up afresh on each call because the first responder changes. The result is null without a
// manager, without a first responder, or when the responder is no TextInputClient.
TextInputClient* BaseView::Pimpl::textInputClient()
{
    const auto keyboard = Singleton::get<KeyboardManager>();
    if (keyboard == nullptr)
        return nullptr;
    return dynamic_cast<TextInputClient*>(keyboard->firstResponder());
}

// Asks the responder through BaseView's virtual method, so it need not be a TextInputClient.
bool BaseView::Pimpl::isTextInputActive() const
{
    const auto keyboard = Singleton::get<KeyboardManager>();
    if (keyboard == nullptr || keyboard->firstResponder() == nullptr)
        return false;
    return keyboard->firstResponder()->isTextInputActive();
}

// Positions are counted back from the text's end, which swaps the selection's two ends: with
// length 10 and selection 2 to 5, the region is 5 to 8. Without a client it is empty at 0.
juce::Range<int> BaseView::Pimpl::getHighlightedRegion() const
{
    const auto* client = textInputClient();
    if (client == nullptr)
        return {};
    const std::int64_t count = client->textInputLength();
    const std::int64_t start = count - client->textInputSelectionEnd();
    // If the client reports its selection reversed, the region collapses to an empty one at start
    // instead of running backwards.
    const std::int64_t end = std::max(start, count - client->textInputSelectionStart());
    return {clampToInt(start), clampToInt(end)};
}

void BaseView::Pimpl::setHighlightedRegion(const juce::Range<int>& newRange)
{
    if (auto* client = textInputClient())
    {
        const std::int64_t count = client->textInputLength();
        // The inverse of getHighlightedRegion, with the ends swapped again: for length 10, region
        // 5 to 8 selects 2 to 5. Change both together.
        client->setTextInputSelection(count - newRange.getEnd(), count - newRange.getStart());
    }
}

void BaseView::Pimpl::insertTextAtCaret(const juce::String& textToInsert)
{
    if (auto* client = textInputClient())
        client->insertTextInput(textToInsert.toStdString());
}

int BaseView::Pimpl::getCaretPosition() const
{
    // In the region's counting from the end, the caret (the selection's end) is where the region starts.
    return getHighlightedRegion().getStart();
}

// The same length that getHighlightedRegion counts back from, so the two stay consistent.
int BaseView::Pimpl::getTotalNumChars() const
{
    const auto* client = textInputClient();
    return client != nullptr ? clampToInt(client->textInputLength()) : 0;
}

int BaseView::Pimpl::getCharIndexForPoint(juce::Point<int>) const
{
    // Nothing here knows the text's geometry: input methods are pointed at the caret.
    return getCaretPosition();
}
} // namespace bv::gui::base
