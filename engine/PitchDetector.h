#pragma once

#include "RealFft.h"
#include <memory>
#include <vector>

namespace chop::detail
{

/** The pitch detector behind chop::detectPitchHz, keeping its scratch and transforms between calls
    so that an analysis measuring thousands of slices allocates only while its windows grow. */
class PitchDetector
{
public:
    /** Same contract as chop::detectPitchHz. */
    float detect (const float* samples, int count, double sampleRate, float& confidence);

private:
    RealFft<double>& transformOfSize (int size);

    std::vector<float> centred;        // the window minus its mean
    std::vector<double> energyBefore;  // energyBefore[i] = sum of centred[l]^2 for l < i
    std::vector<double> padded, spectrumRe, spectrumIm, lagProducts;
    std::vector<float> values;         // normalised square difference by lag
    std::vector<std::unique_ptr<RealFft<double>>> transforms; // by log2 of their size
};

/** The value as an int, truncated toward zero and held inside [-2^30, 2^30]; NaN gives 0.
    Counts derived from sample rates and settings go through this so no value can overflow. */
int truncatedCount (double value) noexcept;

} // namespace chop::detail
