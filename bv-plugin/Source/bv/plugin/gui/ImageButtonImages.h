#pragma once

#include "bv/gui/base/EmbeddedImage.h"

#include <optional>

namespace bv::plugin::gui
{
// The pictures of an image button or toggle. For a button, down is the pressed picture and up the
// normal one; for a toggle, down shows "on" and up "off". The hover and pressed variants and the
// disabled picture are optional.
struct ImageButtonImages
{
    bv::gui::base::EmbeddedImage down{};
    bv::gui::base::EmbeddedImage up{};
    std::optional<bv::gui::base::EmbeddedImage> downHover = std::nullopt;
    std::optional<bv::gui::base::EmbeddedImage> downPressed = std::nullopt;
    std::optional<bv::gui::base::EmbeddedImage> upHover = std::nullopt;
    std::optional<bv::gui::base::EmbeddedImage> upPressed = std::nullopt;
    std::optional<bv::gui::base::EmbeddedImage> disabled = std::nullopt;
};
} // namespace bv::plugin::gui
