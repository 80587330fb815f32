#include "RealFft.h"

#include <cmath>

namespace chop::detail
{

template <typename T>
RealFft<T>::RealFft (int size)
    : n (size), half (size / 2),
      bitReversed ((size_t) half), splitCos ((size_t) half + 1), splitSin ((size_t) half + 1),
      workRe ((size_t) half), workIm ((size_t) half)
{
    int bits = 0;
    while ((1 << bits) < half)
        ++bits;

    for (int i = 0; i < half; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        bitReversed[(size_t) i] = r;
    }

    // Twiddles come from double precision whatever T is, so float transforms are not
    // limited by accumulated rotation errors.
    const double twoPi = 6.283185307179586476925286766559;
    for (int length = 2; length <= half; length *= 2)
        for (int j = 0; j < length / 2; ++j)
        {
            stageCos.push_back ((T) std::cos (twoPi * j / length));
            stageSin.push_back ((T) -std::sin (twoPi * j / length));
        }

    for (int k = 0; k <= half; ++k)
    {
        splitCos[(size_t) k] = (T) std::cos (twoPi * k / n);
        splitSin[(size_t) k] = (T) -std::sin (twoPi * k / n);
    }
}

template <typename T>
void RealFft<T>::transformBitReversed() noexcept
{
    T* __restrict re = workRe.data();
    T* __restrict im = workIm.data();

    size_t twiddle = 0;
    int length = 2;
    if (half >= 4)
    {
        // The first two stages at once: their twiddles are 1 and -i, so no multiplications.
        for (int block = 0; block < half; block += 4)
        {
            T* __restrict r = re + block;
            T* __restrict i = im + block;
            const T sumRe = r[0] + r[1], sumIm = i[0] + i[1], diffRe = r[0] - r[1], diffIm = i[0] - i[1];
            const T sum2Re = r[2] + r[3], sum2Im = i[2] + i[3], diff2Re = r[2] - r[3], diff2Im = i[2] - i[3];
            r[0] = sumRe + sum2Re;
            i[0] = sumIm + sum2Im;
            r[2] = sumRe - sum2Re;
            i[2] = sumIm - sum2Im;
            r[1] = diffRe + diff2Im; // diff + (-i) diff2
            i[1] = diffIm - diff2Re;
            r[3] = diffRe - diff2Im;
            i[3] = diffIm + diff2Re;
        }
        twiddle = 1 + 2;
        length = 8;
    }

    for (; length <= half; length *= 2)
    {
        const int h = length / 2;
        const T* __restrict wr = stageCos.data() + twiddle;
        const T* __restrict wi = stageSin.data() + twiddle;
        twiddle += (size_t) h;

        for (int block = 0; block < half; block += length)
        {
            T* __restrict ar = re + block;
            T* __restrict ai = im + block;
            T* __restrict br = re + block + h;
            T* __restrict bi = im + block + h;
            for (int j = 0; j < h; ++j)
            {
                const T tr = br[j] * wr[j] - bi[j] * wi[j];
                const T ti = br[j] * wi[j] + bi[j] * wr[j];
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] = ar[j] + tr;
                ai[j] = ai[j] + ti;
            }
        }
    }
}

template <typename T>
void RealFft<T>::forward (const T* input, T* re, T* im) noexcept
{
    // The even samples become the real parts and the odd ones the imaginary parts of a
    // half-size complex signal; its spectrum is then split into the two halves' spectra.
    for (int m = 0; m < half; ++m)
    {
        const size_t to = (size_t) bitReversed[(size_t) m];
        workRe[to] = input[2 * m];
        workIm[to] = input[2 * m + 1];
    }
    transformBitReversed();

    re[0] = workRe[0] + workIm[0];
    im[0] = 0;
    re[half] = workRe[0] - workIm[0];
    im[half] = 0;

    for (int k = 1; k < half; ++k)
    {
        const T zr = workRe[(size_t) k], zi = workIm[(size_t) k];
        const T cr = workRe[(size_t) (half - k)], ci = -workIm[(size_t) (half - k)];
        const T evenRe = (zr + cr) * (T) 0.5, evenIm = (zi + ci) * (T) 0.5;
        const T oddRe = (zi - ci) * (T) 0.5, oddIm = (cr - zr) * (T) 0.5;
        const T c = splitCos[(size_t) k], s = splitSin[(size_t) k];
        re[k] = evenRe + c * oddRe - s * oddIm;
        im[k] = evenIm + c * oddIm + s * oddRe;
    }
}

template <typename T>
void RealFft<T>::inverse (const T* re, const T* im, T* output) noexcept
{
    // Undo the split, then run the half-size transform on the conjugate: a forward transform
    // of conj (Z) is the conjugate of L times the inverse transform of Z.
    for (int k = 0; k < half; ++k)
    {
        const T xr = re[k], xi = k == 0 ? (T) 0 : im[k];
        const T cr = re[half - k], ci = half - k == half ? (T) 0 : -im[half - k];
        const T evenRe = (xr + cr) * (T) 0.5, evenIm = (xi + ci) * (T) 0.5;
        const T dr = (xr - cr) * (T) 0.5, di = (xi - ci) * (T) 0.5;
        // odd = d * e^(+2 pi i k / size)
        const T c = splitCos[(size_t) k], s = -splitSin[(size_t) k];
        const T oddRe = dr * c - di * s, oddIm = dr * s + di * c;
        // Z = even + i odd, stored conjugated
        const size_t to = (size_t) bitReversed[(size_t) k];
        workRe[to] = evenRe - oddIm;
        workIm[to] = -(evenIm + oddRe);
    }
    transformBitReversed();

    const T scale = (T) 1 / (T) half;
    for (int m = 0; m < half; ++m)
    {
        output[2 * m] = workRe[(size_t) m] * scale;
        output[2 * m + 1] = -workIm[(size_t) m] * scale;
    }
}

template class RealFft<float>;
template class RealFft<double>;

} // namespace chop::detail
