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
    std::vector<Slice> slices;     // the chosen slices, best first
    std::vector<Slice> candidates; // every scored slice, in time order
    int key = -1;                  // tonic 0 = C .. 11 = B; -1 when no key was found
    bool minor = true;             // only written when a key is found
    int onsetCount = 0;
    float peak = 0;
    bool cancelled = false;
};

/** Analysis limits; the processor uses 16, 90, 450, 70 and -38. */
struct AnalysisSettings
{
    int maxSlices = 16;
    float minSliceMs = 90;
    float maxSliceMs = 450;
    float minGapMs = 70;
    float thresholdDb = -38; // relative to the vocal's peak; -100 or lower switches the gate off
};

/** Pitch of a window in Hz (0 when none) and its confidence 0..1. */
float detectPitchHz (const float* samples, int count, double sampleRate, float& confidence);

/** Index of the nearest zero crossing within radius of position, else the clamped position. */
int snapToZeroCrossing (const float* samples, int count, int position, int radius);

/** "C3" for MIDI 60; "-" when there is no pitch. */
juce::String noteName (float midiNote);

/** "A min" for (9, true). */
juce::String keyName (int key, bool minor);

/** Splits channel 0 of a vocal into scored, pitched slices and finds its key.
    shouldCancel is polled regularly; it may be empty. */
Analysis analyse (const juce::AudioBuffer<float>& vocal, double sampleRate,
                  const AnalysisSettings& settings, const std::function<bool()>& shouldCancel);

} // namespace chop
