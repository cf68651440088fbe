#include "bv/host/HeadlessRun.h"

#if defined(__linux__)
#include <cstdlib>

namespace bv::host
{
void HeadlessRun::keepFromTheDefaultDisplay()
{
    // An X display name has a colon (":0", "host:1.0"); this one cannot be parsed as one.
    if (const auto* display = std::getenv("DISPLAY"); display == nullptr || display[0] == '\0')
        ::setenv("DISPLAY", "none", 1);
}
} // namespace bv::host
#else
namespace bv::host
{
// Elsewhere the framework finds its displays without guessing one.
void HeadlessRun::keepFromTheDefaultDisplay() {}
} // namespace bv::host
#endif
