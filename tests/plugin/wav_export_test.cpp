/*
 * Exports pads, loops, gates and whole kits as WAV files into a temporary home folder, then checks
 * names, locations, contents and reuse. Tests put buffers straight into the processor, call an
 * export method and inspect the returned file, where an empty juce::File means nothing was
 * written. The naming and content checks sit in shared helpers, so a change of file format belongs
 * there. The last tests go below the exports, to the choice of a unique name and the stream that
 * refuses to open an existing file.
 */
#include "ExportFile.h"
#include "ExportTestSupport.h"
#include "ParameterIds.h"

#include <functional>
#include <regex>

namespace
{

// Fixed-width digits from year down to second make stamps sort as text in time order, which the
// range check in expectExportName relies on.
juce::String stampNow()
{
    return juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
}

// name = stem + "_" + stamp + "_" + four lower-case hex digits + extension, with the stamp
// taken during the export.
void expectExportName (const juce::File& file, const juce::String& stem, const juce::String& extension,
                       const juce::String& stampBefore, const juce::String& stampAfter)
{
    // The ASSERT macros here leave just this helper, not the calling test, so a test carries on
    // after a bad name.
    const auto name = file.getFileName();
    ASSERT_TRUE (name.startsWith (stem + "_")) << name << " / " << stem;
    const auto rest = name.substring (stem.length() + 1).toStdString();
    std::smatch match;
    // The dot of the extension is escaped so that it matches a literal dot; unescaped, it would
    // match any character.
    const std::regex tail ("^([0-9]{8}-[0-9]{6})_[0-9a-f]{4}" + std::string (std::regex_replace (
                               extension.toStdString(), std::regex ("\\."), "\\.")) + "$");
    ASSERT_TRUE (std::regex_match (rest, match, tail)) << name;
    const juce::String stamp (match[1].str());
    // Equal stamps are accepted at both ends, because an export usually finishes within the same
    // second.
    EXPECT_GE (stamp.compare (stampBefore), 0) << stamp;
    EXPECT_LE (stamp.compare (stampAfter), 0) << stamp;
}

void expectSameAudio (const juce::File& file, const juce::AudioBuffer<float>& expected, double sampleRate)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and the true flag has it deleted even when the
    // format cannot be opened, so nothing leaks on failure.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << file.getFullPathName();
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, sampleRate);
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) expected.getNumSamples());

    juce::AudioBuffer<float> back (2, expected.getNumSamples());
    ASSERT_TRUE (reader->read (&back, 0, back.getNumSamples(), 0, true, true));
    // One step of a 24-bit sample, 1 / (2^23 - 1), is the largest rounding error allowed.
    const float lsb = 1.0f / 8388607.0f;
    for (int c = 0; c < 2; ++c)
    {
        // A mono source has to appear on both sides of the file, so channel 1 is then compared
        // with source channel 0 as well.
        const int from = juce::jmin (c, expected.getNumChannels() - 1);
        float worst = 0;
        for (int i = 0; i < back.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (back.getSample (c, i) - expected.getSample (from, i)));
        EXPECT_LE (worst, lsb) << "channel " << c;
    }
}

// Members are built in order and destroyed in reverse, so the temporary home is in place before
// the processor exists and outlives it. Keep home declared first.
class WavExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p.vocalName = "Vox";
        p.sourceRate = 48000;
    }

    TemporaryHome home;
    ChopZarnProcessor p;
};

// The stem is made of the cleaned vocal name, the pad number counted from 1 in two digits, and the
// nearest note name, with 60 as C3: 69.4 becomes A3. Colons, commas and slashes are dropped, so a
// vocal named like a path cannot lead the file out of Chops.
TEST_F (WavExport, PadFilesAreNamedAfterVocalPadAndNote)
{
    struct Case { const char* vocal; int pad; float note; const char* stem; };
    const std::vector<Case> cases {
        { "Vox", 0, 60.0f, "Vox chop 01 C3" },
        { "Vox", 2, 70.0f, "Vox chop 03 A#3" },      // the sharp stays
        { "Vox", 15, 69.4f, "Vox chop 16 A3" },
        { "Vox", 4, -1.0f, "Vox chop 05 -" },        // unpitched
        { "Vox, take: 2", 1, 61.0f, "Vox take 2 chop 02 C#3" },
        { "  Vox  ", 0, 60.0f, "Vox chop 01 C3" },
        { "", 0, 60.0f, "chop 01 C3" },
        { "~Vox", 0, 60.0f, "~Vox chop 01 C3" },     // not someone's home folder
        { "../../Vox", 0, 60.0f, "....Vox chop 01 C3" },
        { "/tmp/Vox", 0, 60.0f, "tmpVox chop 01 C3" },
    };
    const auto chops = home.exportRoot().getChildFile ("Chops");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stem);
        p.vocalName = c.vocal;
        fillPad (p, c.pad, c.note, noiseBuffer (1000, c.pad + 1));
        const auto before = stampNow();
        const auto file = p.exportPad (c.pad);
        const auto after = stampNow();
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), chops);
        expectExportName (file, c.stem, ".wav", before, after);
    }
    // Some cases share the stem "Vox chop 01 C3", so a full count shows that none overwrote
    // another.
    EXPECT_EQ (filesIn (chops).size(), (int) cases.size());
    // The recursive count over the whole home would reveal a file written outside Chops.
    EXPECT_EQ (home.folder.findChildFiles (juce::File::findFiles, true).size(), (int) cases.size());
}

// The cases include a single sample and a mono buffer, which must still come out as a two-channel
// file.
TEST_F (WavExport, FileHoldsEverySampleInStereo24BitAtTheVocalRate)
{
    struct Case { double rate; int samples; int channels; };
    const std::vector<Case> cases { { 48000, 12345, 2 }, { 22050, 1, 2 }, { 96000, 70001, 2 }, { 44100, 5000, 1 } };
    p.hostRate = 44100; // the host's rate never changes the file's
    int pad = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        p.sourceRate = c.rate;
        auto audio = noiseBuffer (c.samples, pad + 7, c.channels);
        fillPad (p, pad, 60.0f, audio);
        // Moving on to another pad gives each case its own slot and, through the seed, its own
        // noise.
        const auto file = p.exportPad (pad++);
        ASSERT_TRUE (file.existsAsFile());
        expectSameAudio (file, *audio, c.rate);
    }
}

// The three exports follow the same rule, so the table supplies just how to set a buffer and how
// to export it. Reuse depends on the buffer being the same object and on the earlier file still
// existing.
TEST_F (WavExport, UnchangedRenderIsReusedChangedOrDeletedOneWrittenAnew)
{
    struct Kind
    {
        const char* folder;
        std::function<void (ChopZarnProcessor&, ChopZarnProcessor::BufferPtr)> set;
        std::function<juce::File (ChopZarnProcessor&)> exportIt;
    };
    const std::vector<Kind> kinds {
        { "Chops", [] (auto& q, auto b) { fillPad (q, 3, 64.0f, b); }, [] (auto& q) { return q.exportPad (3); } },
        { "Loops", [] (auto& q, auto b) { q.loop = { b, {}, "BOUNCE" }; }, [] (auto& q) { return q.exportLoop(); } },
        { "Gates", [] (auto& q, auto b) { q.gate = { b, {}, "VOCAL HOLD" }; }, [] (auto& q) { return q.exportGate(); } },
    };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.folder);
        const auto folder = home.exportRoot().getChildFile (kind.folder);
        kind.set (p, noiseBuffer (2000, 1));
        const auto first = kind.exportIt (p);
        ASSERT_TRUE (first.existsAsFile());
        // A repeated export returns the earlier path, and the count below confirms that no second
        // file appeared.
        EXPECT_EQ (kind.exportIt (p), first);
        EXPECT_EQ (filesIn (folder).size(), 1);

        // A re-render is a new buffer, even with the same samples.
        kind.set (p, noiseBuffer (2000, 1));
        const auto second = kind.exportIt (p);
        ASSERT_TRUE (second.existsAsFile());
        EXPECT_NE (second, first);
        EXPECT_EQ (kind.exportIt (p), second);
        EXPECT_TRUE (first.existsAsFile()); // never deleted

        ASSERT_TRUE (second.deleteFile());
        const auto third = kind.exportIt (p);
        ASSERT_TRUE (third.existsAsFile());
        EXPECT_NE (third, second);
        // Of the three files written, the second was deleted, which leaves the first and the
        // third.
        EXPECT_EQ (filesIn (folder).size(), 2);
    }
}

// With sync on, the name carries the host tempo if it is usable, otherwise the bpm parameter: a
// host at 40 gives way to 150. With sync off the host is ignored, so 101.5 is used and rounds to
// the even 102.
TEST_F (WavExport, LoopAndGateNamesCarryTheEffectiveTempo)
{
    struct Case { bool sync; double host; float bpm; const char* tempo; };
    const std::vector<Case> cases {
        { true, 120.5, 135.0f, "120bpm" }, // halves go to the even neighbour
        { true, 121.5, 135.0f, "122bpm" },
        { true, 140.2, 135.0f, "140bpm" },
        { true, 40.0, 150.0f, "150bpm" },  // no usable host tempo
        { true, 0.0, 120.5f, "120bpm" },
        { false, 128.0, 101.5f, "102bpm" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tempo);
        setParameter (p, ids::sync, c.sync ? 1.0f : 0.0f);
        setParameter (p, ids::bpm, c.bpm);
        p.hostBpm = c.host;
        // Fresh buffers in each round force a new file; otherwise an earlier export could be
        // reused with its old stamp.
        p.loop = { noiseBuffer (500, 2), {}, "STUTTER x4" };
        p.gate = { noiseBuffer (500, 3), {}, "SYNTH STAB" };
        auto before = stampNow();
        const auto loopFile = p.exportLoop();
        auto after = stampNow();
        EXPECT_EQ (loopFile.getParentDirectory(), home.exportRoot().getChildFile ("Loops"));
        expectExportName (loopFile, juce::String ("Vox STUTTER x4 ") + c.tempo, ".wav", before, after);
        // The stamp is taken again so that the window encloses the gate export alone.
        before = stampNow();
        const auto gateFile = p.exportGate();
        after = stampNow();
        EXPECT_EQ (gateFile.getParentDirectory(), home.exportRoot().getChildFile ("Gates"));
        expectExportName (gateFile, juce::String ("Vox GATE SYNTH STAB ") + c.tempo, ".wav", before, after);
    }
}

// Pads without audio are skipped and leave no gap in the list: index 3 holds pad 4, and index 4
// holds pad 9 as "Vox chop 10 A3".
TEST_F (WavExport, KitListsOneFilePerPadWithAudioInPadOrder)
{
    const std::vector<int> withAudio { 0, 1, 2, 4, 9 };
    for (int pad : withAudio)
        fillPad (p, pad, 60.0f + (float) pad, noiseBuffer (300 + pad, pad + 1));
    fillPad (p, 3, 63.0f, std::make_shared<juce::AudioBuffer<float>> (2, 0)); // a render that came back empty

    const auto paths = p.exportKit();
    ASSERT_EQ (paths.size(), (int) withAudio.size());
    for (int i = 0; i < paths.size(); ++i)
    {
        const juce::File file (paths[i]);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (file.getFileName().startsWith ("Vox chop " + juce::String (withAudio[(size_t) i] + 1).paddedLeft ('0', 2)
                                                    + " " + chop::noteName (60.0f + (float) withAudio[(size_t) i]) + "_"))
            << paths[i];
    }
    EXPECT_EQ (p.exportKit(), paths); // nothing changed: the same files again
    EXPECT_EQ (filesIn (home.exportRoot().getChildFile ("Chops")).size(), (int) withAudio.size());
}

// Covers pad numbers outside 0..15, a pad that was not filled, one with audio but marked invalid,
// null loop and gate buffers, and a zero-length buffer handed straight to writeWav.
TEST_F (WavExport, NothingToExportWritesNothing)
{
    fillPad (p, 5, 60.0f, noiseBuffer (100, 1));
    p.pads[5].valid = false;
    p.loop = { nullptr, {}, "BOUNCE" };
    p.gate = { nullptr, {}, "VOCAL HOLD" };
    const std::vector<std::function<juce::File()>> attempts {
        [&] { return p.exportPad (-1); }, [&] { return p.exportPad (16); }, [&] { return p.exportPad (0); },
        [&] { return p.exportPad (5); }, [&] { return p.exportLoop(); }, [&] { return p.exportGate(); },
        [&] { return p.writeWav (juce::AudioBuffer<float> (2, 0), "Chops", "Vox"); },
    };
    for (size_t i = 0; i < attempts.size(); ++i)
        EXPECT_EQ (attempts[i](), juce::File()) << i;
    EXPECT_TRUE (p.exportKit().isEmpty());
    // Directories are counted too, so the check for audio has to come before the target folder is
    // created.
    EXPECT_TRUE (home.folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}

TEST_F (WavExport, FolderThatCannotBeMadeGivesNoFile)
{
    ASSERT_TRUE (home.exportRoot().createDirectory());
    // A plain file occupies the folder's name, so creating the folder fails. The export must give
    // up and leave that file's text intact.
    ASSERT_TRUE (home.exportRoot().getChildFile ("Chops").replaceWithText ("in the way"));
    fillPad (p, 0, 60.0f, noiseBuffer (100, 1));
    EXPECT_EQ (p.exportPad (0), juce::File());
    EXPECT_EQ (home.exportRoot().getChildFile ("Chops").loadFileAsString(), "in the way");
}

// uniqueExportFile trims the stem but otherwise keeps it, so a tilde or leading dot is an ordinary
// character. A stem with a slash yields an empty File, whereas a vocal name passed through
// exportPad merely loses its slashes.
TEST_F (WavExport, UniqueNamesStayInTheirSubFolder)
{
    const auto dir = home.exportRoot().getChildFile ("MIDI");
    for (const juce::String stem : { "Vox", "~", "~root", " Vox # 1 ", ".hidden" })
    {
        const auto file = p.uniqueExportFile ("MIDI", stem, ".mid");
        EXPECT_EQ (file.getParentDirectory(), dir) << stem;
        EXPECT_TRUE (file.getFileName().startsWith (stem.trim() + "_")) << stem;
        EXPECT_FALSE (file.exists()) << "only a name is chosen";
    }
    // A stem that is itself a path is refused rather than followed.
    for (const juce::String stem : { "a/b", "../Vox", "/tmp/Vox" })
        EXPECT_EQ (p.uniqueExportFile ("MIDI", stem, ".mid"), juce::File()) << stem;
}

// The stream keeps two failures apart: wasTaken means the name exists already, so another name
// could work, while a missing parent folder is a plain failure to open.
TEST_F (WavExport, NewFileStreamNeverOpensAFileThatExists)
{
    const auto existing = home.folder.getChildFile ("taken.wav");
    ASSERT_TRUE (existing.replaceWithText ("someone else's"));
    {
        // The inner scope destroys the stream before the file is read back, so the check also
        // covers what its destructor does.
        NewFileStream stream (existing);
        EXPECT_FALSE (stream.openedOk());
        EXPECT_TRUE (stream.wasTaken());
        EXPECT_FALSE (stream.write ("x", 1));
    }
    EXPECT_EQ (existing.loadFileAsString(), "someone else's");

    NewFileStream nowhere (home.folder.getChildFile ("missing").getChildFile ("x.wav"));
    EXPECT_FALSE (nowhere.openedOk());
    EXPECT_FALSE (nowhere.wasTaken());

    const auto fresh = home.folder.getChildFile ("fresh.mid");
    NewFileStream stream (fresh);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (stream.write ("abc", 3));
    // Closing reports whether the data was written out, and it has to come before the file is read
    // back.
    EXPECT_TRUE (stream.close());
    EXPECT_EQ (fresh.loadFileAsString(), "abc");
}

} // namespace
