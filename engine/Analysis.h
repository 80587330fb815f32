#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>
#include <vector>

namespace chop
{

/** One syllable-sized cut of the analysed vocal. */
struct Slice
{
    int start = 0;          // first sample
    int end = 0;            // one past the last sample
    float onset = 0;        // onset function (0..1) at the slice's onset frame
    float rms = 0;          // RMS of the slice's pitch window
    float confidence = 0;   // pitch confidence 0..1 of the winning probe
    float centroidHz = 0;   // mean spectral centroid of the early frames
    float pitchHz = 0;      // 0 when unpitched
    float midiNote = -1;    // fractional MIDI note; -1 when unpitched
    float score = 0;        // ranking value; 0 until scored
};

/** The result of analyse(). */
struct Analysis
{
    std::vector<Slice> slices;     // chosen, at most maxSlices: distinct picks best first,
                                   // then the near-duplicates they passed over, best first
    std::vector<Slice> candidates; // every slice that survived slicing, in time order, with its score
    int key = -1;                  // tonic 0 = C .. 11 = B; -1 when no key was found
    bool minor = true;             // only written when a key is found, so true while key is -1
    int onsetCount = 0;            // onsets found, before any was dropped for making no slice
    float peak = 0;                // largest absolute sample of the analysed channel
    bool cancelled = false;        // stopped by the callback: slices empty, the rest as far as it got
};

/** Analysis limits; the processor uses 16, 90, 450, 70 and -38. Lengths that make no sense
    (a shortest slice under one sample, a longest one under the shortest) are clamped. */
struct AnalysisSettings
{
    int maxSlices = 16;      // 0 or less chooses none
    float minSliceMs = 90;
    float maxSliceMs = 450;
    float minGapMs = 70;
    float thresholdDb = -38; // relative to the vocal's peak; -100 or lower switches the gate off
};

/** Pitch of a window in Hz (0 when none, below 512 samples, or for a constant window) and its
    confidence 0..1, written on every call; finds about 70 Hz to 1000 Hz, and nothing below
    sampleRate / (count / 2). */
float detectPitchHz (const float* samples, int count, double sampleRate, float& confidence);

/** Index of the nearest zero crossing within radius of position (the earlier one at equal
    distance), else the position clamped to the samples. A crossing at p lies between samples
    p - 1 and p, so sample 0 never is one. */
int snapToZeroCrossing (const float* samples, int count, int position, int radius);

/** "C3" for MIDI 60 (sharps only, a half rounds to the even note); "-" for a negative,
    non-finite or absurdly high note. */
juce::String noteName (float midiNote);

/** "A min" for (9, true), "C maj" for (0, false); "-" for a negative key. */
juce::String keyName (int key, bool minor);

/** Splits channel 0 of a vocal into scored, pitched slices and finds its key. Non-finite samples
    count as 0; a sample rate that is not finite and above 0 gives the empty defaults.
    shouldCancel (which may be empty) is polled every 256 frames of the spectrum pass, once after
    it, every 1024 frames of the onset passes and every 64 onsets while slicing; once it answers
    true the call returns with cancelled set and no slices. */
Analysis analyse (const juce::AudioBuffer<float>& vocal, double sampleRate,
                  const AnalysisSettings& settings, const std::function<bool()>& shouldCancel);

} // namespace chop
