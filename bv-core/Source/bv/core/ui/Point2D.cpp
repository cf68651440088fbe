/*
 * Computes the distance from (0, 0), which for a size is the diagonal.
 */
#include "bv/core/ui/Point2D.h"

#include <cmath>

namespace bv::core::ui
{
double Point2D::length() const
{
    return std::sqrt(x * x + y * y);
}
} // namespace bv::core::ui
