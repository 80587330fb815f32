/*
 * Exports a chop pattern as a one-track MIDI file and returns that file, or an empty juce::File on
 * failure. exportMidi settles pattern, pad count and tempo, returns the previous file when these
 * and the vocal name are unchanged, and otherwise has patternTrack build the notes.
 */
#include "ChopZarnProcessor.h"
#include "ExportFile.h"
#include "PatternChoice.h"

namespace
{
constexpr int ticksPerQuarter = 960;
constexpr int sixteenthTicks = ticksPerQuarter / 4;
constexpr int firstPadNote = 60;

juce::MidiMessageSequence patternTrack (const chop::Pattern& pattern, int numPads, double bpm)
{
    juce::MidiMessageSequence track;
    // MIDI stores tempo as microseconds per quarter: 135 BPM gives 444444.
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / bpm)), 0.0);

    for (const auto& hit : pattern.events)
    {
        // The note the loop plays for this hit: its pad wrapped into the filled pads.
        const int pad = ((hit.pad % numPads) + numPads) % numPads;
        // numPads must be above zero for the wrap; exportMidi returns early otherwise. With 8
        // pads, pad -1 becomes 7, note 67.
        const int note = firstPadNote + pad;
        const double on = hit.beat * ticksPerQuarter;
        const double length = hit.lengthBeats > 0 ? hit.lengthBeats * ticksPerQuarter : (double) sixteenthTicks;

        // Whole ticks here, so the order of the sequence is the order in the file.
        track.addEvent (juce::MidiMessage::noteOn (1, note, hit.gain), (double) juce::roundToInt (on));
        // Ends one tick early, so a repeat of the same note starts after this one stops: a
        // sixteenth at beat 1 runs from 960 to 1199, the next starts at 1200.
        track.addEvent (juce::MidiMessage::noteOff (1, note), (double) juce::roundToInt (on + length - 1.0));
    }
    track.updateMatchedPairs();
    return track;
}
} // namespace

juce::File ChopZarnProcessor::exportMidi()
{
    // The notes of the loop on show; without one, of the settings as they are.
    const bool loopShown = loop.audio != nullptr && loopOrigin.audio.lock() == loop.audio;
    const int numPads = loopShown ? loopOrigin.numPads : getNumValidPads();
    const int patternIndex = loopShown ? loopOrigin.patternIndex : selectedPatternIndex (*this);
    if (numPads == 0 || patternIndex < 0 || patternIndex >= (int) patterns.size())
        return {};

    const auto& pattern = patterns[(size_t) patternIndex];
    const double bpm = loopShown && loop.bpm > 0 ? loop.bpm : getEffectiveBpm();
    const auto key = juce::String (patternIndex) + "|" + juce::String (numPads) + "|" + juce::String (bpm, 3)
                     + "|" + vocalName;
    if (key == lastMidiKey && lastMidiFile.existsAsFile())
        return lastMidiFile;

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (patternTrack (pattern, numPads, bpm));

    const auto stem = vocalStem (vocalName) + " " + pattern.name + (transposesAnyHit (pattern) ? " rhythm" : "");
    auto claimed = claimExportFile (*this, "MIDI", stem, ".mid");
    if (claimed.stream == nullptr)
        return {};

    const bool written = midi.writeTo (*claimed.stream, 1);
    // close() is tested first so that it runs even after a failed write, before the file is
    // deleted.
    if (! claimed.stream->close() || ! written)
    {
        claimed.file.deleteFile();
        return {};
    }

    // Remembered only after a complete write, so a failed export is never reused.
    lastMidiKey = key;
    lastMidiFile = claimed.file;
    return claimed.file;
}
