/*
 * Turns directions into real spherical harmonics, one direction at a time or for runs of samples
 * with weights and optional gains. Constant tables are filled once, and both evaluators read them
 * while multiplying up the horizontal powers of (front + i left) and climbing in degree with a
 * three-term recurrence in up. Each pair of degree and order then joins the two with its norm and
 * lands at channel l * l + l + m, sines at negative m. The block version repeats this arithmetic
 * over short chunks of samples and treats channel 0 separately.
 */
#include "bv/plugin/audio/render/SphericalHarmonics.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bv::plugin::audio::render
{
namespace
{
constexpr int orders = SphericalHarmonics::maxOrder + 1;

// The harmonic of degree l and order m is N(l, m) * Q(l, |m|)(up) * {cos, sin}(|m| phi) cos^|m|(el),
// where Q(l, m) = P(l, m) / cos^m(el) is a polynomial in up = sin(el) and the trigonometric part is
// the real or imaginary part of (front + i left)^|m|.
struct Coefficients
{
    // The [l][m] tables are flat, at l * orders + m. Cells with m > l stay zero and are not read,
    // nor are the two recurrence tables where l == m, since there the divisor l - m would be zero.
    std::array<double, orders * orders> sn3d{};         // N(l, m) by [l][m], m >= 0
    std::array<double, orders> diagonal{};              // Q(m, m) = (2m - 1)!!
    std::array<double, orders * orders> zTerm{};        // (2l - 1) / (l - m) by [l][m]
    std::array<double, orders * orders> previousTerm{}; // (l + m - 1) / (l - m) by [l][m]
};

Coefficients makeCoefficients()
{
    Coefficients coefficients;
    // The largest index needed is l + m = 2 * maxOrder = 12, which fits the 14 entries.
    std::array<double, 2 * orders> factorial{};
    factorial[0] = 1.0;
    for (size_t n = 1; n < factorial.size(); ++n)
        factorial[n] = factorial[n - 1] * static_cast<double>(n);

    double doubleFactorial = 1.0;
    for (int m = 0; m < orders; ++m)
    {
        if (m > 0)
            doubleFactorial *= 2.0 * m - 1.0;
        coefficients.diagonal[static_cast<size_t>(m)] = doubleFactorial;
    }

    for (int l = 0; l < orders; ++l)
    {
        for (int m = 0; m <= l; ++m)
        {
            const auto index = static_cast<size_t>(l * orders + m);
            // Order 0 has one harmonic, any other a cosine and sine pair, hence the 2. For l = 2,
            // m = 1 the norm is sqrt(2 * 1! / 3!), about 0.577.
            const double weight = m == 0 ? 1.0 : 2.0;
            coefficients.sn3d[index] =
                std::sqrt(weight * factorial[static_cast<size_t>(l - m)] / factorial[static_cast<size_t>(l + m)]);
            if (l > m)
            {
                // Together these give the step to degree l from the two below. For l = 2, m = 0
                // they are 3/2 and 1/2, so Q = 1.5 * up * up - 0.5.
                coefficients.zTerm[index] = (2.0 * l - 1.0) / (l - m);
                coefficients.previousTerm[index] = (l + m - 1.0) / (l - m);
            }
        }
    }
    return coefficients;
}

// Built during static initialisation and constant afterwards, so concurrent evaluations share it
// without a lock. Static initialisers of other source files must not evaluate harmonics, as this
// table may not be filled yet.
const Coefficients coefficients = makeCoefficients();
} // namespace

// The order is not checked: one above maxOrder would index past the fixed arrays. Straight up (0,
// 0, 1) needs no special case: the powers for m >= 1 vanish, leaving 1 at the centre channel of
// each degree, up to rounding.
void SphericalHarmonics::evaluate(double front, double left, double up, int order, double* out) noexcept
{
    std::array<double, orders> cosine{};
    std::array<double, orders> sine{};
    cosine[0] = 1.0;
    for (int m = 1; m <= order; ++m)
    {
        const auto k = static_cast<size_t>(m);
        cosine[k] = cosine[k - 1] * front - sine[k - 1] * left;
        sine[k] = sine[k - 1] * front + cosine[k - 1] * left;
    }

    for (int m = 0; m <= order; ++m)
    {
        // Must restart at zero for each m: at l = m + 1 there is no degree two below, yet
        // previousTerm is 2m there, so a leftover value would leak in.
        double beforePrevious = 0.0;
        double previous = 0.0;
        for (int l = m; l <= order; ++l)
        {
            const auto index = static_cast<size_t>(l * orders + m);
            double legendre;
            if (l == m)
                legendre = coefficients.diagonal[static_cast<size_t>(m)];
            else
                legendre =
                    coefficients.zTerm[index] * up * previous - coefficients.previousTerm[index] * beforePrevious;
            beforePrevious = previous;
            previous = legendre;

            const double value = coefficients.sn3d[index] * legendre;
            // Degree 2 has its centre at 6, so m = 1 writes its cosine to 7 and its sine to 5.
            const int centre = l * l + l;
            if (m == 0)
            {
                out[centre] = value;
            }
            else
            {
                out[centre + m] = value * cosine[static_cast<size_t>(m)];
                out[centre - m] = value * sine[static_cast<size_t>(m)];
            }
        }
    }
}

namespace
{
BV_VECTOR_CLONES
void evaluateHarmonicsBlock(const double* front, const double* left, const double* up, const double* directional,
                            const double* omni, size_t count, int order, double* const* channels,
                            const double* gains) noexcept
{
    // Short enough for the scratch rows to stay in the first-level cache.
    constexpr size_t chunk = 64;
    // A count of 150 runs as chunks of 64, 64 and 22; a count of 0 leaves the channels untouched.
    // Only the first length entries of each scratch row are filled and read.
    for (size_t offset = 0; offset < count; offset += chunk)
    {
        const size_t length = std::min(chunk, count - offset);
        const double* f = front + offset;
        const double* l = left + offset;
        const double* u = up + offset;

        // (front + i left)^m times the directional weight, for m = 0..order.
        double cosine[orders][chunk];
        double sine[orders][chunk];
        // The running power without the weight. The recurrence continues from these rows, and the
        // weight enters only in the products stored in cosine and sine.
        double plainCosine[chunk];
        double plainSine[chunk];
        for (size_t i = 0; i < length; ++i)
        {
            plainCosine[i] = 1.0;
            plainSine[i] = 0.0;
            cosine[0][i] = directional[offset + i];
            sine[0][i] = 0.0;
        }
        for (int m = 1; m <= order; ++m)
        {
            for (size_t i = 0; i < length; ++i)
            {
                // Both new parts need both old ones, so they are computed before either is
                // overwritten.
                const double c = plainCosine[i] * f[i] - plainSine[i] * l[i];
                const double s = plainSine[i] * f[i] + plainCosine[i] * l[i];
                plainCosine[i] = c;
                plainSine[i] = s;
                cosine[m][i] = c * directional[offset + i];
                sine[m][i] = s * directional[offset + i];
            }
        }

        const double* gain = gains != nullptr ? gains + offset : nullptr;
        // channel[i] = a * b[i] * c[i], or channel[i] += a * b[i] * c[i] * gain[i].
        const auto put = [length, gain](double* channel, double a, const double* b, const double* c)
        {
            // Without gains the old contents of the channel are replaced; with gains they are
            // added to, so the caller must have initialised them.
            if (gain == nullptr)
            {
                for (size_t i = 0; i < length; ++i)
                    channel[i] = a * b[i] * c[i];
            }
            else
            {
                for (size_t i = 0; i < length; ++i)
                {
                    const double value = a * b[i] * c[i];
                    channel[i] += value * gain[i];
                }
            }
        };
        // Channel 0 takes the omni weight alone, since the degree 0 harmonic is 1. Channels must
        // not share storage with up or gains, which are still read after this first write.
        if (gain == nullptr)
            std::copy(omni + offset, omni + offset + length, channels[0] + offset);
        else
            for (size_t i = 0; i < length; ++i)
                channels[0][offset + i] += omni[offset + i] * gain[i];
        for (int m = 0; m <= order; ++m)
        {
            const double diagonal = coefficients.diagonal[static_cast<size_t>(m)];
            double beforePrevious[chunk];
            double legendre[chunk];
            for (size_t i = 0; i < length; ++i)
            {
                beforePrevious[i] = 0.0;
                // The row starts at degree m with the constant Q(m, m), so the first pass below
                // skips the recurrence.
                legendre[i] = diagonal;
            }
            for (int degree = m; degree <= order; ++degree)
            {
                const auto index = static_cast<size_t>(degree * orders + m);
                if (degree > m)
                {
                    const double zTerm = coefficients.zTerm[index];
                    const double previousTerm = coefficients.previousTerm[index];
                    for (size_t i = 0; i < length; ++i)
                    {
                        const double value = zTerm * u[i] * legendre[i] - previousTerm * beforePrevious[i];
                        beforePrevious[i] = legendre[i];
                        legendre[i] = value;
                    }
                }
                // Channel 0 already holds its omni value; writing it here would replace that with
                // the directional weight, or add the weight on top when there are gains.
                if (degree == 0)
                    continue;
                const double norm = coefficients.sn3d[index];
                const int centre = degree * degree + degree;
                put(channels[centre + m] + offset, norm, legendre, cosine[m]);
                if (m > 0)
                    put(channels[centre - m] + offset, norm, legendre, sine[m]);
            }
        }
    }
}
} // namespace

void SphericalHarmonics::evaluateBlock(const double* front, const double* left, const double* up,
                                       const double* directional, const double* omni, size_t count, int order,
                                       double* const* channels, const double* gains) noexcept
{
    evaluateHarmonicsBlock(front, left, up, directional, omni, count, order, channels, gains);
}
} // namespace bv::plugin::audio::render
