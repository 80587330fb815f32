/*
 * Turns detected onsets into candidate slices with level, pitch and brightness measured. For each
 * onset, cutSlices finds a start and an end, drops the slice if it is too short or too quiet, then
 * probes its pitch at up to two places and averages its spectral centroid. Onsets are frame
 * numbers while slice bounds are samples, with frameHop converting between them. The score is not
 * set here, as scoreCandidates needs the whole list to find the loudest slice.
 */
#include "AnalysisStages.h"
#include "PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace chop::detail
{
namespace
{
/** One probe of the pitch detector, reading only inside the slice. */
struct Probe
{
    float pitchHz = 0;
    float confidence = 0;
};

float midiNoteOf (float pitchHz) noexcept
{
    // 440 Hz gives 69 and 220 Hz gives 57. No pitch gives -1, which isPitched in the scoring code
    // rejects by its sign.
    return pitchHz > 0 ? 69.0f + 12.0f * std::log2 (pitchHz / 440.0f) : -1.0f;
}
} // namespace

// Expects onsets in ascending order, since each one limits the slice before it, and at least one
// sample when there are onsets. Returns false when cancelled, with the slices cut so far still in
// candidates.
bool cutSlices (const float* samples, int numSamples, double sampleRate, const Frames& frames,
                const std::vector<float>& onset, const std::vector<int>& onsets,
                const AnalysisCounts& counts, float gate, CancelPoll& poll, std::vector<Slice>& candidates)
{
    using Index = long long; // bounds are formed in 64 bits so no sum of counts can overflow
    const Index n = numSamples;
    const int frameTotal = frames.count();
    const float pitchGate = 0.5f * gate;
    PitchDetector detector;

    const auto clampToVocal = [n] (Index i) { return (int) std::clamp (i, (Index) 0, n - 1); };

    for (size_t index = 0; index < onsets.size(); ++index)
    {
        if (index % 64 == 0 && poll())
            return false;

        const int o = onsets[index];
        const Index onsetSample = (Index) o * frameHop;

        // Starts half a hop before the onset frame, so the attack is not clipped.
        const int start = snapToZeroCrossing (samples, numSamples, clampToVocal (onsetSample - frameHop / 2),
                                              counts.zeroCrossingRadius);
        const Index nextOnsetSample = index + 1 < onsets.size() ? (Index) onsets[index + 1] * frameHop : n;
        const Index limit = std::min ({ (Index) start + counts.maxLength, nextOnsetSample, n });

        // A syllable ends where the level stays below 0.063 of its loudest frame for three frames.
        float loudest = 0;
        for (Index f = o; f < frameTotal && f * frameHop < limit; ++f)
            loudest = std::max (loudest, frames.level[(size_t) f]);
        const float quiet = 0.063f * loudest;

        Index end = limit;
        int quietRun = 0;
        // With frames 10, 11 and 12 quiet, the end falls at 12 * frameHop. In a silent stretch
        // quiet is 0, no level is below it, and the end stays at limit.
        for (Index f = (Index) o + 2; f < frameTotal && f * frameHop < limit; ++f)
        {
            quietRun = frames.level[(size_t) f] < quiet ? quietRun + 1 : 0;
            if (quietRun == 3)
            {
                end = f * frameHop;
                break;
            }
        }

        end = snapToZeroCrossing (samples, numSamples, clampToVocal (end), counts.zeroCrossingRadius);
        // The extension may run past the next onset; only the end of the vocal caps it, so a slice
        // still too short after this lies at the very end.
        if (end - start < counts.minLength)
            end = std::min ((Index) start + counts.minLength, n);
        if (end - start < counts.halfMinLength || end <= start)
            continue;

        Slice slice;
        slice.start = start;
        slice.end = (int) end;
        slice.onset = onset[(size_t) o];

        // Level and pitch are measured past the attack, and end - 1 leaves at least one sample in
        // the window.
        const Index pitchStart = std::min ((Index) start + counts.pitchOffset, end - 1);
        const Index pitchLength = std::min ((Index) counts.pitchSpan, end - pitchStart);
        if (pitchLength <= 0)
            continue; // cannot happen once end > start; the window stays inside the slice regardless
        const float* window = samples + pitchStart;
        double squares = 0;
        for (Index i = 0; i < pitchLength; ++i)
            squares += (double) (window[i] * window[i]);
        slice.rms = (float) std::sqrt (squares / (double) pitchLength);
        if (slice.rms < pitchGate)
            continue;

        Probe first, second;
        // Takes the larger of 2048 and firstProbeMinimum, but no more than the window: with a
        // minimum of 3000, a window of 5000 gives 3000 and one of 2500 gives 2500.
        const Index firstCount = std::max (std::min (pitchLength, (Index) 2048),
                                           std::min (pitchLength, (Index) counts.firstProbeMinimum));
        first.pitchHz = detector.detect (window, (int) firstCount, sampleRate, first.confidence);

        // Leaves the second probe at least 512 samples. If that pushes it back to the first
        // probe's start or earlier it is skipped, its confidence stays 0 and the first wins.
        const Index secondStart = std::min (pitchStart + counts.secondProbeOffset, end - 512);
        if (secondStart > pitchStart)
            second.pitchHz = detector.detect (samples + secondStart, (int) std::min (end - secondStart, (Index) 2048),
                                              sampleRate, second.confidence);

        const Probe& winner = second.confidence > first.confidence ? second : first;
        slice.pitchHz = winner.pitchHz;
        slice.confidence = winner.confidence;
        slice.midiNote = midiNoteOf (slice.pitchHz);

        const Index lo = (Index) o + counts.centroidFirstFrame;
        const Index hi = std::min ({ (Index) o + counts.centroidLastFrame, (Index) frameTotal - 1, (end - frameSize) / frameHop });
        if (lo <= hi)
        {
            float sum = 0;
            for (Index f = lo; f <= hi; ++f)
                sum += frames.centroidHz[(size_t) f];
            slice.centroidHz = sum / (float) (hi - lo + 1);
        }
        else
        {
            // Too short for the averaging range, so one frame just after the onset stands in, held
            // to the last frame.
            slice.centroidHz = frames.centroidHz[(size_t) std::min (o + 2, frameTotal - 1)];
        }

        candidates.push_back (slice);
    }
    return true;
}

} // namespace chop::detail
