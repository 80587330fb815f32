#pragma once

#include <juce_core/juce_core.h>
#include <cmath>

namespace chop::detail
{

/** A second-order section from the RBJ cookbook, transposed direct form II,
    single precision, both state values starting at 0. */
class Biquad
{
public:
    /** alphaDivisor is 2 Q: 1.414 for a Butterworth-like section. */
    static Biquad highPass (float cutoffHz, double sampleRate, float alphaDivisor) noexcept
    {
        return Biquad (cutoffHz, sampleRate, alphaDivisor, true);
    }

    static Biquad lowPass (float cutoffHz, double sampleRate, float alphaDivisor) noexcept
    {
        return Biquad (cutoffHz, sampleRate, alphaDivisor, false);
    }

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

private:
    Biquad (float cutoffHz, double sampleRate, float alphaDivisor, bool high) noexcept
    {
        const float w0 = juce::MathConstants<float>::twoPi * cutoffHz / (float) sampleRate;
        const float cosW0 = std::cos (w0);
        const float alpha = std::sin (w0) / alphaDivisor;
        const float a0 = 1.0f + alpha;
        b0 = (high ? 1.0f + cosW0 : 1.0f - cosW0) / 2.0f / a0;
        b1 = (high ? -(1.0f + cosW0) : 1.0f - cosW0) / a0;
        b2 = b0;
        a1 = -2.0f * cosW0 / a0;
        a2 = (1.0f - alpha) / a0;
    }

    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float s1 = 0, s2 = 0;
};

} // namespace chop::detail
