/*
 * Compares RealFft with a directly summed Fourier transform, then checks that the inverse brings
 * back the input. The forward transform must fill size / 2 + 1 bins without scaling, which leaves
 * the inverse to undo the growth.
 */
#include "RealFft.h"
#include "fixtures/VocalFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
template <typename T>
void expectMatchesDirectTransform (int size, double tolerance)
{
    fixtures::detail::Noise noise ((std::uint32_t) size);
    std::vector<T> x ((size_t) size);
    for (auto& v : x)
        v = (T) noise.bipolar();

    chop::detail::RealFft<T> fft (size);
    std::vector<T> re ((size_t) size / 2 + 1), im ((size_t) size / 2 + 1), back ((size_t) size);
    fft.forward (x.data(), re.data(), im.data());

    for (int k = 0; k <= size / 2; ++k)
    {
        std::complex<double> expected;
        for (int j = 0; j < size; ++j)
            expected += (double) x[(size_t) j] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * j * k / size);
        EXPECT_NEAR (re[(size_t) k], expected.real(), tolerance) << "size " << size << " bin " << k;
        EXPECT_NEAR (im[(size_t) k], expected.imag(), tolerance) << "size " << size << " bin " << k;
    }

    fft.inverse (re.data(), im.data(), back.data());
    for (int j = 0; j < size; ++j)
        EXPECT_NEAR (back[(size_t) j], x[(size_t) j], tolerance / std::sqrt ((double) size)) << "size " << size << " sample " << j;
}

TEST (RealFft, MatchesTheDirectTransformAndInvertsIt)
{
    for (int size : { 4, 8, 16, 64, 1024 })
    {
        // Bins of a noise signal grow with the square root of the size, so their tolerance does
        // too; the helper divides that out again for samples. At size 1024, floats get 0.0064 per
        // bin and 0.0002 per sample.
        expectMatchesDirectTransform<float> (size, 2e-4 * std::sqrt ((double) size));
        expectMatchesDirectTransform<double> (size, 1e-10 * std::sqrt ((double) size));
    }
}
} // namespace
