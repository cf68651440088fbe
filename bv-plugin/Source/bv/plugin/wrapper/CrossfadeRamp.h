#pragma once

#include <cstdint>
#include <vector>

namespace bv::plugin::wrapper
{
// The cross-fade between the audio effect's two process units: for the first start samples the
// outgoing unit is heard alone, then raised-cosine curves cross until end.
// Threads: built in prepare; used on the audio thread only.
class CrossfadeRamp
{
public:
    enum class Curve : int
    {
        RaisedCosine = 0
    };

    CrossfadeRamp() = default;
    CrossfadeRamp(int64_t start, int64_t end, Curve curve = Curve::RaisedCosine);
    // The same curves anew, finished, in the memory the ramp already holds when it suffices.
    void rebuild(int64_t start, int64_t end, Curve curve = Curve::RaisedCosine);

    void restart()
    {
        position = 0;
        finished = false;
        swapUnits = true;
    }
    void finish()
    {
        position = end;
        finished = true;
    }
    int64_t remaining() const { return end - position; }
    bool isFinished() const { return finished; }
    // Moves the position on by count samples; reaching the end finishes the ramp.
    void advance(int64_t count);

    int64_t getStart() const { return start; }
    int64_t getEnd() const { return end; }
    int64_t getPosition() const { return position; }
    bool shouldSwapUnits() const { return swapUnits; }
    void clearSwapUnits() { swapUnits = false; }
    const double* fadeOutAt(int64_t index) const { return fadeOut.data() + index; }
    const double* fadeInAt(int64_t index) const { return fadeIn.data() + index; }
    const std::vector<double>& getFadeOut() const { return fadeOut; }
    const std::vector<double>& getFadeIn() const { return fadeIn; }

private:
    int64_t start = 0;
    int64_t end = 0;
    Curve curve = Curve::RaisedCosine;
    int64_t position = 0;
    bool finished = true;
    bool swapUnits = false;
    std::vector<double> fadeOut;
    std::vector<double> fadeIn;
};
} // namespace bv::plugin::wrapper
