#pragma once

#include <vector>

namespace chop::detail
{

/** Forward and inverse discrete Fourier transform of real signals of one power-of-two size.
    Every table is built by the constructor, so a transform never allocates. */
template <typename T>
class RealFft
{
public:
    /** size must be a power of two, at least 4. */
    explicit RealFft (int size);

    int size() const noexcept { return n; }

    /** Bins 0 to size / 2 of size real samples: X[k] = sum of x[j] e^(-2 pi i jk / size), unscaled.
        re and im each take size / 2 + 1 values; the imaginary parts of bins 0 and size / 2 are 0. */
    void forward (const T* input, T* re, T* im) noexcept;

    /** The real signal of size samples whose bins 0 to size / 2 are given; inverse (forward (x)) == x. */
    void inverse (const T* re, const T* im, T* output) noexcept;

private:
    void transformBitReversed() noexcept; // complex forward transform of the half-size workspace

    int n = 0, half = 0;
    std::vector<int> bitReversed;         // workspace index of each half-size input position
    std::vector<T> stageCos, stageSin;    // twiddles of every butterfly stage, one stage after the other
    std::vector<T> splitCos, splitSin;    // e^(-2 pi i k / size) for k = 0 .. size / 2
    std::vector<T> workRe, workIm;
};

extern template class RealFft<float>;
extern template class RealFft<double>;

} // namespace chop::detail
