#pragma once

#include "bv/gui/base/ClipboardBackend.h"

#include <memory>

namespace bv::gui::base
{
// The process-wide clipboard: the owner handed to the platform when it is opened (null, so the clipboard
// is opened for the calling task rather than for a window) and the backend that reaches the platform.
struct ClipboardState
{
    void* ownerWindow = nullptr;
    std::shared_ptr<ClipboardBackend> backend;
};
} // namespace bv::gui::base
