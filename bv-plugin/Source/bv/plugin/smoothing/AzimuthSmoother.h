#pragma once

#include "bv/plugin/smoothing/ValueSmoother.h"

namespace bv::plugin::smoothing
{
// An angle in radians reduced into (-pi, pi]: 2 pi off while above pi, 2 pi on while at or below -pi.
double wrapAngle(double radians);

// A ValueSmoother on an angle in radians that always takes the short way round and reports values
// in (-pi, pi]. Threads as ValueSmoother.
class AzimuthSmoother : public ValueSmoother
{
public:
    using ValueSmoother::ValueSmoother;
    ~AzimuthSmoother() override = default;

    double getValueAfter(int64_t samples) const override;
    void setTarget(double value, bool immediate) override;
    void advance(int64_t samples) override;
};
} // namespace bv::plugin::smoothing
