#pragma once

#include <memory>

namespace juce
{
class Path;
}

namespace bv::gui::base
{
// A path of float coordinates over the framework's path. Moved, never copied.
//
// Message thread.
class GraphicsPath
{
public:
    GraphicsPath();
    GraphicsPath(GraphicsPath&& other) noexcept;
    GraphicsPath& operator=(GraphicsPath&& other) noexcept;
    GraphicsPath(const GraphicsPath&) = delete;
    GraphicsPath& operator=(const GraphicsPath&) = delete;
    ~GraphicsPath();

    // Removes every segment and resets the bounds.
    void clear();
    // A new closed sub-path through the three points.
    void addTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
    // The framework's centred arc, always begun as a new sub-path; angles in radians clockwise from
    // 12 o'clock. Nothing when either radius is not positive.
    void addCentredArc(float centreX, float centreY, float radiusX, float radiusY, float rotation, float startAngle,
                       float endAngle);

    // For callers that build other segments directly.
    juce::Path& native() { return *path; }
    const juce::Path& native() const { return *path; }

private:
    std::unique_ptr<juce::Path> path;
};
} // namespace bv::gui::base
