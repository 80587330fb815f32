#include "RenderOps.h"
#include "Biquad.h"

#include <algorithm>
#include <cmath>

namespace chop::detail
{
namespace
{

/** The high-pass cutoff: at least 10 Hz, at most 0.45 of the sample rate. The
    ceiling wins at rates so low that the floor would sit above Nyquist, where
    the section would turn unstable. */
float cutoffFor (float hpfHz, double sampleRate) noexcept
{
    return std::min (std::max (hpfHz, 10.0f), 0.45f * (float) sampleRate);
}

constexpr float compThreshold = 0.35f;
constexpr float compAmount = 0.6f;     // 1 - slope above the threshold
constexpr double compAttackS = 0.004;
constexpr double compReleaseS = 0.06;

// The room: a small, darkish space that stays behind the dry chop.
constexpr float roomSize = 0.28f;
constexpr float roomDamping = 0.6f;
constexpr float roomWetPerAmount = 0.9f;
constexpr float roomWidth = 0.8f;
constexpr double roomTailS = 0.25;    // tail length at full room
constexpr double roomFadeS = 0.005;   // the tail's end fades instead of cutting off a ringing reverb
constexpr double roomMinRate = 8000.0; // the reverb's shortest delay line is empty near 200 Hz

} // namespace

void toneChain (float* samples, int count, double sampleRate, const ChopSettings& settings)
{
    if (count <= 0)
        return;

    const float fc = cutoffFor (settings.hpfHz, sampleRate);
    auto first = Biquad::highPass (fc, sampleRate, 1.414f);
    auto second = first;
    for (int i = 0; i < count; ++i)
        samples[i] = second.process (first.process (samples[i]));

    const float drive = std::clamp (settings.drive, 0.0f, 1.0f);
    if (drive > 0.001f)
    {
        const float k = 1.0f + 9.0f * drive;
        const float norm = 0.85f / std::tanh (0.7f * k); // full scale comes out at 0.85
        for (int i = 0; i < count; ++i)
            samples[i] = std::tanh (0.7f * k * samples[i]) * norm;
    }

    const float attack = (float) std::exp (-1.0 / (compAttackS * sampleRate));
    const float release = (float) std::exp (-1.0 / (compReleaseS * sampleRate));
    float envelope = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float level = std::abs (samples[i]);
        const float c = level > envelope ? attack : release;
        envelope = envelope * c + (1.0f - c) * level;
        if (envelope > compThreshold)
            samples[i] *= 1.0f - compAmount * (1.0f - compThreshold / envelope);
    }
}

juce::AudioBuffer<float> toStereo (const std::vector<float>& mono, double sampleRate, float room)
{
    const int n = (int) mono.size();
    room = std::clamp (room, 0.0f, 1.0f);
    const bool withRoom = room > 0.001f && sampleRate >= roomMinRate;
    const int tail = withRoom ? (int) (room * roomTailS * sampleRate) : 0;

    juce::AudioBuffer<float> out (2, n + tail);
    out.clear();
    if (n == 0)
        return out;

    for (int ch = 0; ch < 2; ++ch)
        std::copy (mono.begin(), mono.end(), out.getWritePointer (ch));

    if (! withRoom)
        return out;

    juce::Reverb reverb;
    juce::Reverb::Parameters params;
    params.roomSize = roomSize;
    params.damping = roomDamping;
    params.wetLevel = roomWetPerAmount * room;
    params.dryLevel = 1.0f;
    params.width = roomWidth;
    params.freezeMode = 0.0f;
    // Parameters first: setting the rate snaps the smoothed gains to their targets.
    reverb.setParameters (params);
    reverb.setSampleRate (sampleRate);
    reverb.processStereo (out.getWritePointer (0), out.getWritePointer (1), out.getNumSamples());

    const int fade = std::min (tail, (int) (roomFadeS * sampleRate));
    for (int ch = 0; ch < 2; ++ch)
    {
        float* data = out.getWritePointer (ch) + out.getNumSamples() - 1;
        for (int k = 0; k < fade; ++k)
            data[-k] *= (float) k / (float) fade;
    }
    return out;
}

} // namespace chop::detail
