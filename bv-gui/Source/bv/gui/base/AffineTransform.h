#pragma once

#include "bv/core/ui/Point2D.h"

#include <memory>

namespace juce
{
class AffineTransform;
}

namespace bv::gui::base
{
// A 2-D affine transform over the framework's matrix of six floats, which maps (x, y) to
// (mat00 x + mat01 y + mat02, mat10 x + mat11 y + mat12). A new transform is the identity. Every
// operation follows this transform by the one it names; angles are in radians, clockwise on screen.
//
// Message thread.
class AffineTransform
{
public:
    AffineTransform();
    AffineTransform(const AffineTransform& other);
    AffineTransform& operator=(const AffineTransform& other);
    virtual ~AffineTransform();

    void rotate(float angle);
    void rotate(float angle, float pivotX, float pivotY);
    void translate(float dx, float dy);
    // All six numbers times the factor.
    void scale(float factor);
    void scale(float scaleX, float scaleY, float pivotX, float pivotY);

    // Maps the point in place, in single precision.
    void apply(core::ui::Point2D& point) const;

    juce::AffineTransform& native() { return *matrix; }
    const juce::AffineTransform& native() const { return *matrix; }

private:
    std::unique_ptr<juce::AffineTransform> matrix;
};
} // namespace bv::gui::base
