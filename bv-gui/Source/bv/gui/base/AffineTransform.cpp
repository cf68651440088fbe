/*
 * Wraps the framework's matrix behind a pointer, so the header gets by with a forward declaration.
 * Each operation derives a new matrix from the current one and stores it back, so the order of
 * calls matters: translate(10, 0) then scale(2) sends x = 1 to 22, the reverse order to 12.
 */
#include "bv/gui/base/AffineTransform.h"

#include <juce_graphics/juce_graphics.h>

namespace bv::gui::base
{
AffineTransform::AffineTransform() : matrix(std::make_unique<juce::AffineTransform>()) {}

AffineTransform::AffineTransform(const AffineTransform& other)
    : matrix(std::make_unique<juce::AffineTransform>(*other.matrix))
{
}

// Assigns the matrix and not the pointer, so references obtained from native() stay valid.
AffineTransform& AffineTransform::operator=(const AffineTransform& other)
{
    *matrix = *other.matrix;
    return *this;
}

AffineTransform::~AffineTransform() = default;

void AffineTransform::rotate(float angle)
{
    *matrix = matrix->rotated(angle);
}

void AffineTransform::rotate(float angle, float pivotX, float pivotY)
{
    *matrix = matrix->rotated(angle, pivotX, pivotY);
}

void AffineTransform::translate(float dx, float dy)
{
    *matrix = matrix->translated(dx, dy);
}

void AffineTransform::scale(float factor)
{
    *matrix = matrix->scaled(factor);
}

void AffineTransform::scale(float scaleX, float scaleY, float pivotX, float pivotY)
{
    *matrix = matrix->scaled(scaleX, scaleY, pivotX, pivotY);
}

void AffineTransform::apply(core::ui::Point2D& point) const
{
    auto x = static_cast<float>(point.x);
    auto y = static_cast<float>(point.y);
    matrix->transformPoint(x, y);
    point.x = x;
    point.y = y;
}
} // namespace bv::gui::base
