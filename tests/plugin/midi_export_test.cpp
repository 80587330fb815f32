/*
 * Exports patterns as MIDI files and reads them back to compare header, tempo and notes with what
 * the pads and hits should give. The MidiExport fixture supplies a temporary home and a processor
 * at a fixed tempo, fillPads decides how many pads have audio, and readBack turns the written file
 * into plain numbers. Other tests follow lastMidiKey and lastMidiFile, which decide whether an
 * export is reused, and check what remains when nothing can be written. The closing test covers
 * isPatternPitched without writing a file.
 */
#include "ExportTestSupport.h"
#include "ParameterIds.h"

namespace
{

struct Note
{
    // Positions are in ticks; off is -1 until a matching note-off is found, so an unclosed note
    // cannot equal an expected one.
    int on, off, note, velocity;
    bool operator== (const Note& o) const { return on == o.on && off == o.off && note == o.note && velocity == o.velocity; }
};

std::ostream& operator<< (std::ostream& os, const Note& n)
{
    return os << "{" << n.on << ", " << n.off << ", " << n.note << ", " << n.velocity << "}";
}

// What a host reads from the file: the header fields, the tempo events and the notes.
struct ReadBack
{
    // The -1 values remain when the file cannot be read or has no MIDI header, so the checks fail
    // instead of passing on zeros.
    int format = -1, tracks = -1, division = -1;
    std::vector<std::pair<int, int>> tempos; // tick, microseconds per quarter
    std::vector<Note> notes;
    int otherEvents = 0;
};

int bigEndian (const juce::MemoryBlock& data, size_t at, int bytes)
{
    int value = 0;
    // Most significant byte first: 0x03 0xC0 gives 3 * 256 + 192 = 960. The cast to uint8 keeps
    // bytes from 0x80 up from turning negative where char is signed.
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | (int) (juce::uint8) data[at + (size_t) i];
    return value;
}

ReadBack readBack (const juce::File& file)
{
    ReadBack r;
    juce::MemoryBlock data;
    // The header fields end at byte 14: eight bytes of chunk name and length, then three two-byte
    // numbers.
    if (! file.loadFileAsData (data) || data.getSize() < 14 || data.toString().substring (0, 4) != "MThd")
        return r;
    r.format = bigEndian (data, 8, 2);
    r.tracks = bigEndian (data, 10, 2);
    r.division = bigEndian (data, 12, 2);

    juce::MemoryInputStream in (data, false);
    juce::MidiFile midi;
    // The false argument tells JUCE not to add missing note-offs, so the test sees just what was
    // written. Time stamps stay in ticks because they are not converted to seconds.
    if (! midi.readFrom (in, false) || midi.getNumTracks() != 1)
        return r;
    const auto& track = *midi.getTrack (0);
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& m = track.getEventPointer (i)->message;
        const int tick = juce::roundToInt (m.getTimeStamp());
        if (m.isTempoMetaEvent())
            r.tempos.push_back ({ tick, juce::roundToInt (m.getTempoSecondsPerQuarterNote() * 1.0e6) });
        else if (m.isNoteOn() && m.getChannel() == 1 && m.getRawData()[0] == 0x90)
            r.notes.push_back ({ tick, -1, m.getNoteNumber(), m.getVelocity() });
        else if (m.isNoteOff (false) && m.getChannel() == 1 && m.getRawData()[0] == 0x80 && m.getVelocity() == 0)
        {
            // Closes the oldest open note of that pitch, so repeated hits on one pad pair up in
            // the order they began.
            for (auto& n : r.notes)
                if (n.note == m.getNoteNumber() && n.off < 0)
                {
                    n.off = tick;
                    break;
                }
        }
        else if (! m.isEndOfTrackMetaEvent())
            ++r.otherEvents;
    }
    return r;
}

class MidiExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p.vocalName = "Vox";
        p.sourceRate = 44100;
        // With sync off the host tempo has no say, and tests that don't change this get 120 BPM.
        setParameter (p, ids::sync, 0.0f);
        setParameter (p, ids::bpm, 120.0f);
    }

    void fillPads (int count)
    {
        // Goes over all 16 pads and gives those from count upwards no audio, so a second call with
        // a smaller count really reduces the pads.
        for (int i = 0; i < 16; ++i)
            fillPad (p, i, 60.0f, i < count ? noiseBuffer (64, i + 1) : nullptr);
    }

    juce::File midiFolder() const { return home.exportRoot().getChildFile ("MIDI"); }

    // Declared before the processor, so the temporary home is in place before p is built and is
    // removed after p is gone.
    TemporaryHome home;
    ChopZarnProcessor p;
};

TEST_F (MidiExport, HitsBecomeNotesOnTheirWrappedPadsAtWholeTicks)
{
    fillPads (5);
    // The hits are out of time order on purpose; the one at beat 0 comes last here and must be
    // first in the file.
    chop::Pattern custom { "CUSTOM", 2, {
        { 2.75, 7, 0.0f, 0, 1.0f },                  // pad 7 of 5 plays note 62
        { 4.5, 5, 0.0f, 0.5, 0.8f },                 // pad 5 of 5 plays note 60
        { 7.0 + 1.0 / 6.0, 1, 0.0f, 1.0 / 6.0, 0.85f },
        { 0, 4, 0.0f, 0, 0.5f },
    } };
    p.patterns = { custom };

    const auto file = p.exportMidi();
    ASSERT_TRUE (file.existsAsFile());
    const auto r = readBack (file);
    EXPECT_EQ (r.format, 1);
    EXPECT_EQ (r.tracks, 1);
    EXPECT_EQ (r.division, 960);
    ASSERT_EQ (r.tempos.size(), 1u);
    EXPECT_EQ (r.tempos[0], std::make_pair (0, 500000));
    EXPECT_EQ (r.otherEvents, 0);
    // Ticks are beats * 960, and a note ends one tick early: 4.5 beats start at 4320, and a
    // half-beat length ends at 4320 + 480 - 1 = 4799. Length 0 becomes a quarter beat, 240 ticks.
    // Velocity is gain * 127 rounded, so 0.8 gives 102.
    const std::vector<Note> expected {
        { 0, 239, 64, 64 },
        { 2640, 2879, 62, 127 },
        { 4320, 4799, 60, 102 },
        { 6880, 7039, 61, 108 },
    };
    EXPECT_EQ (r.notes, expected);
}

TEST_F (MidiExport, BuiltInPatternsAndTempoEvent)
{
    fillPads (16);
    struct Case { int pattern; double host; const char* stem; int microseconds; int notes; };
    // Microseconds are 60000000 / bpm with the fraction cut: 174 BPM gives 344827.59, stored as
    // 344827. Patterns with pitched hits (3 and 8 here) get " rhythm" in the name; their notes
    // show the pad and not the pitch.
    const std::vector<Case> cases {
        { 0, 120.0, "Vox BOUNCE", 500000, 10 },
        { 2, 140.0, "Vox STUTTER x8", 428571, 16 },
        { 3, 128.0, "Vox FOURTH UP rhythm", 468750, 10 },
        { 6, 174.0, "Vox CALL & RESPONSE", 344827, 10 },
        { 8, 97.3, "Vox STOP & GO rhythm", 616649, 13 },
    };
    setParameter (p, ids::sync, 1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stem);
        setParameter (p, ids::pattern, (float) c.pattern);
        p.hostBpm = c.host;
        const auto file = p.exportMidi();
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), midiFolder());
        EXPECT_TRUE (file.getFileName().startsWith (juce::String (c.stem) + "_")) << file.getFileName();
        EXPECT_TRUE (file.getFileName().endsWith (".mid"));
        const auto r = readBack (file);
        ASSERT_EQ (r.tempos.size(), 1u);
        EXPECT_EQ (r.tempos[0].second, c.microseconds);
        ASSERT_EQ ((int) r.notes.size(), c.notes);

        // Every built-in hit is on a pad below 16, so with sixteen pads none wraps.
        std::vector<std::pair<int, int>> expected, found;
        for (const auto& hit : p.patterns[(size_t) c.pattern].events)
            expected.push_back ({ juce::roundToInt (hit.beat * 960.0), 60 + hit.pad });
        for (const auto& n : r.notes)
            found.push_back ({ n.on, n.note });
        // Both lists are sorted because hits on the same tick may come in another order in the
        // file than in the pattern.
        std::sort (expected.begin(), expected.end());
        std::sort (found.begin(), found.end());
        EXPECT_EQ (found, expected);
    }
}

TEST_F (MidiExport, ReusedWhileItsKeyHoldsElseWrittenAnew)
{
    fillPads (4);
    setParameter (p, ids::sync, 1.0f);
    p.hostBpm = 140.0;
    const auto first = p.exportMidi();
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (p.exportMidi(), first);
    // The key holds the pad count, the tempo to three decimals and the vocal's name, so 140.0004
    // gives the same text and 140.001 a new one.
    EXPECT_EQ (p.lastMidiKey, "1|4|140.000|Vox");

    p.hostBpm = 140.0004; // the same to a thousandth
    EXPECT_EQ (p.exportMidi(), first);

    struct Change { const char* what; std::function<void()> apply; };
    // Changes add up, each compared with the file before it. In the last row the key still
    // matches, so the export must also notice that the file is gone, and give the new one another
    // name.
    const std::vector<Change> changes {
        { "tempo", [&] { p.hostBpm = 140.001; } },
        { "pattern", [&] { setParameter (p, ids::pattern, 5.0f); } },
        { "pads", [&] { fillPads (3); } },
        { "vocal", [&] { p.vocalName = "Vox 2"; } },
        { "deleted", [&] { p.lastMidiFile.deleteFile(); } },
    };
    auto previous = first;
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        change.apply();
        const auto next = p.exportMidi();
        ASSERT_TRUE (next.existsAsFile());
        EXPECT_NE (next, previous);
        EXPECT_EQ (p.exportMidi(), next);
        previous = next;
    }
    EXPECT_TRUE (first.existsAsFile()); // older files stay
    // The first export and five changes wrote six files.
    EXPECT_EQ (filesIn (midiFolder()).size(), 5); // one was deleted by hand
}

TEST_F (MidiExport, NoPadWithAudioWritesNothing)
{
    fillPads (0);
    EXPECT_EQ (p.exportMidi(), juce::File());
    // Not even the export folder may appear, so the pads have to be checked before anything is
    // created.
    EXPECT_FALSE (home.exportRoot().exists());
}

TEST_F (MidiExport, FolderThatCannotBeMadeKeepsThePreviousFile)
{
    fillPads (2);
    const auto first = p.exportMidi();
    ASSERT_TRUE (first.existsAsFile());
    ASSERT_TRUE (midiFolder().deleteRecursively());
    // A plain file with the folder's name makes creating the folder fail.
    ASSERT_TRUE (midiFolder().replaceWithText ("in the way"));
    setParameter (p, ids::bpm, 130.0f);
    EXPECT_EQ (p.exportMidi(), juce::File());
    // The first file went with its folder, yet the record still names it and its 120 BPM key: a
    // failed export at 130 changes neither.
    EXPECT_EQ (p.lastMidiFile, first);
    EXPECT_EQ (p.lastMidiKey, "1|2|120.000|Vox");
}

TEST (PatternPitch, FollowsTheSelectedPatternClampedToTheList)
{
    ChopZarnProcessor p;
    const std::vector<bool> pitched { false, false, false, true, true, true, false, false, true };
    ASSERT_EQ (p.patterns.size(), pitched.size());
    for (size_t i = 0; i < pitched.size(); ++i)
    {
        setParameter (p, ids::pattern, (float) i);
        EXPECT_EQ (p.isPatternPitched(), pitched[i]) << p.patterns[i].name;
    }

    // A shorter list than the parameter's choices: the last entry stands in.
    setParameter (p, ids::pattern, 8.0f);
    p.patterns = { chop::Pattern { "SMALL", 2, { { 0, 0, 0.005f, 0, 1.0f } } },
                   chop::Pattern { "UP", 2, { { 0, 0, 0.0f, 0, 1.0f }, { 1, 0, -0.02f, 0, 1.0f } } } };
    // Choice 8 is clamped to index 1. Its first hit has no pitch and its second -0.02, so one hit
    // is enough and the sign does not matter.
    EXPECT_TRUE (p.isPatternPitched());
    setParameter (p, ids::pattern, 0.0f);
    EXPECT_FALSE (p.isPatternPitched()); // within a hundredth of a semitone counts as none
    p.patterns.clear();
    EXPECT_FALSE (p.isPatternPitched());
}

} // namespace
