#pragma once

#include <string>

namespace bv::gui::base
{
// Receives the file that a file dialog shows in its preview. Message thread only.
class BasePreviewDelegate
{
public:
    virtual ~BasePreviewDelegate();

    // The UTF-8 path of the file shown in the preview.
    virtual void previewFileSelected(const std::string& path) = 0;
};
} // namespace bv::gui::base
