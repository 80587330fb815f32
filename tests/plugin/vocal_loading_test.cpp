/*
 * Loads vocals from real and scripted files and follows them from the decode worker through the
 * analysis to the rendered pads. loadVocal only queues the file; its outcome reaches the processor
 * on the message thread, where a success replaces the source and starts an analysis, and a failure
 * sets lastError and leaves the earlier vocal as it was. Tests therefore either run the message
 * loop until decodes is empty, or call finishDecode when the analysis must not be taken over yet.
 * Scripted files reach limits and failures that would be awkward to produce with real audio. The
 * last test measures the memory that decoded takes hold.
 */
#include "ProcessorTestUtils.h"
#include "fixtures/ProcessMemory.h"

#include <gtest/gtest.h>

#include <thread>

using testutil::TempFolder;

namespace
{
// The text that ends each read error, shared so that the tests compare the whole message.
const juce::String& hint = testutil::readHint;

/** A format whose "files" are one line of text: rate, channels, length and what the
    reader does ("ok", "fail" on any read past half its length, "oom" out of memory). Channel c reads
    as the constant (c + 1) / 10, so the mono mix of k channels is (k + 1) / 20. */
class ScriptedFormat : public juce::AudioFormat
{
public:
    ScriptedFormat() : juce::AudioFormat ("Scripted", ".scripted") {}

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    // On success the reader owns the stream and deletes it. On failure the stream belongs to the
    // caller unless the flag hands it over, so deleting it regardless would free it twice. Text
    // that does not split into exactly four words counts as not being this format.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
    {
        const auto words = juce::StringArray::fromTokens (in->readEntireStreamAsString(), true);
        if (words.size() != 4)
        {
            if (deleteStreamIfOpeningFails)
                delete in;
            return nullptr;
        }
        return new Reader (in, words);
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    struct Reader : juce::AudioFormatReader
    {
        Reader (juce::InputStream* in, const juce::StringArray& words) : juce::AudioFormatReader (in, "Scripted")
        {
            // These are the header values that the decode worker sees before it reads any sample,
            // so a bad rate, channel count or length can be refused from them alone.
            sampleRate = words[0].getDoubleValue();
            // Sets the non-finite rates directly, so that the cases do not depend on how the text
            // parser treats these words.
            if (words[0] == "nan")
                sampleRate = std::numeric_limits<double>::quiet_NaN();
            if (words[0] == "inf")
                sampleRate = std::numeric_limits<double>::infinity();
            numChannels = (unsigned int) words[1].getIntValue();
            // Read as 64 bits, because one case claims 1000000000000 samples, far beyond an int.
            lengthInSamples = words[2].getLargeIntValue();
            behaviour = words[3];
            bitsPerSample = 32;
            // Tells the caller that the int buffers really hold floats. readSamples relies on this
            // when it casts them; without it the values would be converted as integers.
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int count) override
        {
            // Thrown on the thread that decodes, so the worker has to catch it and turn it into a
            // refused file.
            if (behaviour == "oom")
                throw std::bad_alloc();
            // Only reads that end within the first half succeed. With 200000 samples, a read
            // ending at 100000 still works and one ending at 100001 fails.
            if (behaviour == "fail" && start + count > lengthInSamples / 2)
                return false;
            // A caller may pass null for a channel it does not want, so those are skipped. Channel
            // 0 is filled with 0.1, channel 1 with 0.2 and so on.
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    juce::FloatVectorOperations::fill (reinterpret_cast<float*> (dest[c]) + offset, (float) (c + 1) / 10.0f, count);
            return true;
        }

        juce::String behaviour;
    };
};

// Rewrites a file of the same name, so a test can use one name for several behaviours. The
// extension is what leads the format manager to ScriptedFormat.
juce::File scripted (const TempFolder& temp, const juce::String& name, const juce::String& line)
{
    auto file = temp.file (name + ".scripted");
    file.replaceWithText (line);
    return file;
}

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** Waits until the timer has taken the analysis over. */
bool analysisTakenOver (ChopZarnProcessor& p)
{
    return testutil::dispatchUntil ([&] { return p.job == nullptr; });
}
} // namespace

TEST (VocalLoading, RealFilesDecodeToTheirMonoMix)
{
    TempFolder temp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case { juce::AudioFormat* format; const char* name; int channels; double rate; int bits, quality; float tolerance; };
    // The tolerance follows the sample format. One step of 16-bit audio is about 3.1e-5, so the
    // 16-bit FLAC gets 1e-4, while 24-bit files can be held to 1e-5. Ogg is lossy and gets a limit
    // on its RMS error instead of on its worst sample.
    const std::vector<Case> cases {
        { &wav, "take.wav", 1, 44100, 24, 0, 1.0e-5f },   { &wav, "take.wav", 2, 48000, 24, 0, 1.0e-5f },
        { &wav, "quad.wav", 4, 44100, 32, 0, 1.0e-6f },   { &aiff, "take.aiff", 2, 44100, 24, 0, 1.0e-5f },
        { &flac, "take.flac", 2, 48000, 24, 0, 1.0e-5f }, { &flac, "take.flac", 1, 22050, 16, 0, 1.0e-4f },
        { &ogg, "take.ogg", 2, 44100, 16, 8, 0.03f },
    };
    for (const auto& c : cases)
    {
        const juce::String label = juce::String (c.name) + " x" + juce::String (c.channels);
        // One and a half seconds, for example 66150 samples at 44100 Hz and 33075 at 22050 Hz. The
        // decoded length must match exactly, so a load does not resample; it keeps the file's own
        // rate in sourceRate.
        const int length = (int) (c.rate * 1.5);
        const auto written = testutil::sines (c.channels, length, c.rate);
        const auto file = testutil::writeAudio (temp.file (c.name), *c.format, written, c.rate, c.bits, c.quality);
        ASSERT_TRUE (file.existsAsFile()) << label;

        ChopZarnProcessor p;
        ASSERT_TRUE (testutil::loadAndWait (p, file)) << label << ": " << p.lastError;
        const auto& mono = p.getSource();
        ASSERT_EQ (mono.getNumChannels(), 1) << label;
        ASSERT_EQ (mono.getNumSamples(), length) << label;
        EXPECT_EQ (p.sourceRate, c.rate) << label;
        EXPECT_EQ (p.vocalName, file.getFileNameWithoutExtension()) << label;
        EXPECT_TRUE (p.lastError.isEmpty()) << label;
        EXPECT_EQ (p.sourcePeaks.size(), 600u) << label;
        EXPECT_EQ (p.apvts.state.getProperty ("vocalPath").toString(), file.getFullPathName()) << label;

        // Lossy Ogg is compared after its codec's start-up, by the RMS of the difference.
        double error = 0, worst = 0;
        const int from = c.format == &ogg ? 2048 : 0;
        // Builds the expected mix, the plain average of the written channels, sample by sample.
        // The squared differences feed the RMS used for Ogg, and the largest single difference
        // serves the other formats.
        for (int i = from; i < length; ++i)
        {
            float mean = 0;
            for (int ch = 0; ch < c.channels; ++ch)
                mean += written.getSample (ch, i) / (float) c.channels;
            const double d = std::abs (mono.getSample (0, i) - mean);
            error += d * d;
            worst = std::max (worst, d);
        }
        if (c.format == &ogg)
            EXPECT_LT (std::sqrt (error / (length - from)), c.tolerance) << label;
        else
            EXPECT_LT (worst, c.tolerance) << label;
    }
}

TEST (VocalLoading, HeaderAndReadFailuresAreRefusedAndLongFilesCut)
{
    TempFolder temp;
    struct Case { const char* line; bool loads; int expectedLength; float expectedLevel; };
    // The rows come in pairs around each limit: 2047 samples are refused and 2048 taken, and rates
    // from 1000 to 768000 Hz pass while 999 and 768001 do not. 300 channels pass and 1025 do not.
    // The levels follow from the channel count, as (300 + 1) / 20 = 15.05. Of 4000 samples that
    // fail half way at most 2000 can be decoded, which is below the minimum, so that file is
    // refused although its header is long enough.
    const std::vector<Case> cases {
        { "44100 1 2047 ok", false, 0, 0 },          { "44100 1 2048 ok", true, 2048, 0.1f },
        { "44100 4 48000 ok", true, 48000, 0.25f },  { "44100 3 48000 ok", true, 48000, 0.2f },
        { "44100 0 48000 ok", false, 0, 0 },         { "0 1 48000 ok", false, 0, 0 },
        { "-44100 1 48000 ok", false, 0, 0 },        { "nan 1 48000 ok", false, 0, 0 },
        { "inf 1 48000 ok", false, 0, 0 },           { "999 1 48000 ok", false, 0, 0 },
        // a decoder that stops part way gives what it decoded until then
        { "44100 2 200000 fail", true, 100000, 0.15f }, { "44100 2 4000 fail", false, 0, 0 },
        { "1000 1 48000 ok", true, 48000, 0.1f },    { "768000 1 4096 ok", true, 4096, 0.1f },
        { "768001 1 4096 ok", false, 0, 0 },         { "44100 1025 4096 ok", false, 0, 0 },
        { "44100 2 200000 oom", false, 0, 0 },
        // a header claiming far more than ten minutes: only the first 600 s are taken
        { "1000 2 1000000000000 ok", true, 600000, 0.15f }, { "1000 1 600001 ok", true, 600000, 0.1f },
        { "44100 300 4096 ok", true, 4096, 15.05f },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        ChopZarnProcessor p;
        // The manager takes ownership of the format. It must be registered before loadVocal, and
        // on each new processor, since every case starts with a fresh one whose error and source
        // cannot stem from an earlier row.
        p.formats.registerFormat (new ScriptedFormat(), false);
        const auto file = scripted (temp, "case" + juce::String (index++), c.line);

        // Every file is taken at once; the decode worker's checks and decode give the answer.
        p.loadVocal (file);
        ASSERT_TRUE (testutil::dispatchUntil ([&] { return p.decodes.empty(); })) << c.line;
        EXPECT_TRUE (p.loadingName.isEmpty()) << c.line;
        if (! c.loads)
        {
            EXPECT_EQ (p.lastError, "could not read " + file.getFileName() + hint) << c.line;
            EXPECT_EQ (p.source, nullptr) << c.line;
            EXPECT_EQ (p.job, nullptr) << c.line;
            // A refused file must not enter the state, or the next save would carry a path that
            // cannot be loaded.
            EXPECT_FALSE (p.apvts.state.hasProperty ("vocalPath")) << c.line;
            continue;
        }
        ASSERT_NE (p.source, nullptr) << c.line;
        EXPECT_EQ (p.source->getNumSamples(), c.expectedLength) << c.line;
        // Looks at the last sample, so a buffer of the right length whose end was never filled
        // fails too.
        EXPECT_NEAR (p.source->getSample (0, c.expectedLength - 1), c.expectedLevel, 1.0e-5f) << c.line;
    }
}

TEST (VocalLoading, UnreadableFileNamesItselfAndChangesNothingElse)
{
    TempFolder temp;
    const auto good = testutil::writeVocal (temp.file ("good.wav"), { 57, 60, 62, 64, 67 }, 44100);
    const auto doc = temp.file ("take.doc");
    doc.replaceWithText ("not audio at all");
    // Never written, so this file does not exist, whereas take.doc exists but holds no audio.
    const auto missing = temp.file ("gone.wav");

    ChopZarnProcessor p;
    ChangeCounter changes;
    p.addChangeListener (&changes);
    ASSERT_TRUE (testutil::loadAndWait (p, good));
    ASSERT_TRUE (testutil::waitUntilIdle (p));
    p.setPreview (0);
    // Holds the shared pointers themselves. Comparing them later shows that nothing was rendered
    // or replaced again, which equal audio alone would not.
    const auto vocal = p.source;
    const auto firstPad = p.pads[0].audio;
    const auto bank = p.pendingBank;
    ASSERT_GT (p.getNumValidPads(), 0);
    // The condition is never true, so this simply runs the message loop for 100 ms. Change
    // messages still on their way from the load arrive now and are not counted as the failure's.
    testutil::dispatchUntil ([&] { return false; }, 100);
    const int before = changes.count;

    for (const auto& bad : { doc, missing })
    {
        // Refused once the decode worker has looked at the file, not before.
        const auto said = p.lastError;
        p.loadVocal (bad);
        EXPECT_EQ (p.lastError, said);
        ASSERT_TRUE (testutil::dispatchUntil ([&] { return p.decodes.empty(); }));
        EXPECT_EQ (p.lastError, "could not read " + bad.getFileName() + hint);
    }
    EXPECT_EQ (p.lastError, "could not read gone.wav" + hint);
    EXPECT_EQ (p.source, vocal);
    EXPECT_EQ (p.pads[0].audio, firstPad);
    EXPECT_EQ (p.pendingBank, bank);
    EXPECT_EQ (p.previewMode.load(), 0);
    EXPECT_EQ (p.apvts.state.getProperty ("vocalPath").toString(), good.getFullPathName());
    // The change message arrives through the message loop some time after lastError is set, so the
    // count needs a wait of its own.
    testutil::dispatchUntil ([&] { return changes.count > before; }, 2000);
    EXPECT_GT (changes.count, before);
    p.removeChangeListener (&changes);
}

TEST (VocalLoading, FileUnreadableWhileDecodingKeepsThePreviousVocal)
{
    TempFolder temp;
    const auto good = testutil::writeVocal (temp.file ("good.wav"), { 57, 60, 62, 64, 67 }, 44100);
    ChopZarnProcessor p;
    p.formats.registerFormat (new ScriptedFormat(), false);
    ASSERT_TRUE (testutil::loadAndWait (p, good));
    ASSERT_TRUE (testutil::waitUntilIdle (p));
    p.setPreview (1);
    const auto vocal = p.source;
    const auto firstPad = p.pads[0].audio;
    const auto gate = p.gate.audio;
    const auto bank = p.pendingBank;
    ChangeCounter changes;
    p.addChangeListener (&changes);

    // Both files open with an acceptable header and fail only while samples are read, the first by
    // a failed read, the second by an exception. Unlike a file that cannot be opened, they get as
    // far as decoding before the earlier vocal could be lost.
    for (const juce::String line : { "44100 2 4000 fail", "44100 2 200000 oom" })
    {
        SCOPED_TRACE (line);
        const auto bad = scripted (temp, "broken", line);
        p.loadVocal (bad);
        // Set as soon as the load is queued, while vocalName still names the earlier take. It must
        // be empty again once the load has failed.
        EXPECT_EQ (p.loadingName, "broken");
        const int before = changes.count;
        // Waits for the change message as well as for the decode, since the listener is told
        // separately from the emptying of the queue.
        ASSERT_TRUE (testutil::dispatchUntil ([&] { return p.decodes.empty() && changes.count > before; }));
        EXPECT_EQ (p.lastError, "could not read broken.scripted" + hint);
        EXPECT_TRUE (p.loadingName.isEmpty());
        EXPECT_EQ (p.vocalName, "good");
        EXPECT_EQ (p.source, vocal);
        EXPECT_EQ (p.pads[0].audio, firstPad);
        EXPECT_EQ (p.gate.audio, gate);
        EXPECT_EQ (p.pendingBank, bank);
        EXPECT_EQ (p.previewMode.load(), 1);
        EXPECT_EQ (p.apvts.state.getProperty ("vocalPath").toString(), good.getFullPathName());
    }
    p.removeChangeListener (&changes);
}

TEST (VocalLoading, AnalysisRunsOnItsOwnThreadAndTheTimerFillsThePads)
{
    TempFolder temp;
    const auto file = testutil::writeVocal (temp.file ("phrase.wav"), { 60, 62, 64, 65, 67, 69 }, 44100);

    ChopZarnProcessor p;
    // Switched on beforehand, so that the -1 below shows that taking over a new vocal stops the
    // preview.
    p.setPreview (1);
    // Without the message loop, so that the analysis cannot end and be taken over meanwhile.
    ASSERT_TRUE (p.loadVocal (file));
    testutil::finishDecode (p);
    ASSERT_NE (p.job, nullptr);
    EXPECT_EQ (p.analysisWorker->getThreadName(), "Pelloran analysis");
    // The job shares the decoded buffer with the processor instead of analysing a copy.
    EXPECT_EQ (p.job->buffer, p.source);
    EXPECT_EQ (p.previewMode.load(), -1);
    EXPECT_EQ (p.getNumValidPads(), 0);
    // The bank already has the new vocal's rate, but its pads are empty until the analysis has
    // found slices to render. Old pads must not play on at a rate that is not theirs.
    EXPECT_EQ (p.pendingBank->sampleRate, 44100.0);
    for (const auto& pad : p.pendingBank->pads)
        EXPECT_EQ (pad, nullptr);

    ASSERT_TRUE (testutil::waitUntilIdle (p));
    const int slices = (int) p.analysis.slices.size();
    ASSERT_GT (slices, 0);
    EXPECT_EQ (p.getNumValidPads(), slices);
    // Slices fill the pads from the front. With six slices, pads 0 to 5 hold audio, 6 to 15 are
    // null, and the bank shares the same buffers as p.pads.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (p.pendingBank->pads[(size_t) i], p.pads[(size_t) i].audio) << i;
        EXPECT_EQ (p.pendingBank->pads[(size_t) i] != nullptr, i < slices) << i;
    }
}

TEST (VocalLoading, NewFileReplacesARunningAnalysis)
{
    TempFolder temp;
    fixtures::VocalStyle style;
    style.sampleRate = 44100.0;
    // A minute of audio keeps the first analysis busy long enough for the second file to arrive
    // while it runs. The assertion on p.job after the first load checks that it is indeed still
    // there.
    const auto longTake = fixtures::makeVocalLasting (60.0, { 57, 60, 64, 62 }, style).audio;
    const auto first = testutil::writeWav (temp.file ("first.wav"), longTake, 44100);
    const auto second = testutil::writeVocal (temp.file ("second.wav"), { 62, 65 }, 48000);

    ChopZarnProcessor p;
    ASSERT_TRUE (testutil::loadAndWait (p, first));
    ASSERT_NE (p.job, nullptr);
    // Without the message loop, so that the short take's analysis is still running below.
    ASSERT_TRUE (p.loadVocal (second));
    testutil::finishDecode (p);
    ASSERT_EQ (p.vocalName, "second");
    const int secondLength = p.source->getNumSamples();
    ASSERT_NE (p.job, nullptr);
    // The job in place must belong to the second take. One left over from the first would still
    // hold the first buffer.
    EXPECT_EQ (p.job->buffer, p.source);
    EXPECT_EQ (p.pendingBank->sampleRate, 48000.0);

    ASSERT_TRUE (analysisTakenOver (p));
    ASSERT_FALSE (p.analysis.slices.empty());
    // Slice positions count samples of the analysed buffer. One taken from the minute-long first
    // file could end far beyond the short second take, and reading it would run past the buffer.
    for (const auto& slice : p.analysis.slices)
        EXPECT_LE (slice.end, secondLength); // nothing of the first file's analysis
}

TEST (VocalLoading, SavedPathReloadsInANewInstance)
{
    TempFolder temp;
    const auto file = testutil::writeWav (temp.file ("saved.wav"), testutil::sines (1, 50000, 44100), 44100);
    juce::MemoryBlock state;
    {
        // This processor is gone before the next one is made, so the saved bytes and the file on
        // disk are all that carry over. The temporary folder is declared outside and has to
        // outlive both.
        ChopZarnProcessor p;
        ASSERT_TRUE (testutil::loadAndWait (p, file));
        p.getStateInformation (state);
    }
    ChopZarnProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // setStateInformation returns before the file is loaded; the source appears only once the
    // message loop has run.
    ASSERT_TRUE (testutil::dispatchUntil ([&] { return restored.source != nullptr; }));
    EXPECT_EQ (restored.vocalName, "saved");
    EXPECT_EQ (restored.source->getNumSamples(), 50000);
}

TEST (VocalLoading, WithoutAVocal)
{
    ChopZarnProcessor p;
    const auto& empty = p.getSource();
    // The same empty buffer comes back on each call, with one channel and no samples, so callers
    // can use the reference without first asking whether a vocal is loaded.
    EXPECT_EQ (&empty, &p.getSource());
    EXPECT_EQ (empty.getNumChannels(), 1);
    EXPECT_EQ (empty.getNumSamples(), 0);

    // Without a source there is nothing to analyse, so no job is made, and cancelling when none
    // exists changes nothing.
    p.startAnalysis();
    EXPECT_EQ (p.job, nullptr);
    p.cancelAnalysis();
    EXPECT_EQ (p.job, nullptr);
}

namespace
{

// MP3 has no writer in the framework: the fixture is encoded by the command-line
// encoder that the set-up script installs.
TEST (VocalLoading, Mp3DecodesToItsMonoMix)
{
    TempFolder temp;
    const double rate = 44100;
    const int length = (int) (rate * 1.5);
    const auto written = testutil::sines (2, length, rate);
    const auto wavFile = testutil::writeWav (temp.file ("take.wav"), written, rate);
    const auto mp3File = temp.file ("take.mp3");

    // The helper returns an error text, so an empty string means that the file was encoded.
    ASSERT_EQ (testutil::encodeMp3 (wavFile, mp3File, 192), "");

    ChopZarnProcessor p;
    ASSERT_TRUE (testutil::loadAndWait (p, mp3File)) << p.lastError;
    const auto& mono = p.getSource();
    ASSERT_EQ (mono.getNumChannels(), 1);
    EXPECT_EQ (p.sourceRate, rate);
    EXPECT_EQ (p.vocalName, "take");
    // The codec adds its own delay and padding at the ends.
    EXPECT_GE (mono.getNumSamples(), length);
    // An MP3 frame holds 1152 samples, so up to four frames of padding are allowed: fewer than
    // 66150 + 4608 = 70758 samples.
    EXPECT_LT (mono.getNumSamples(), length + 4 * 1152);

    // The mix of 0.5 sin 220 Hz and 0.25 sin 330 Hz is 0.25 sin 220 + 0.125 sin 330.
    const double expectedRms = std::sqrt (0.25 * 0.25 / 2 + 0.125 * 0.125 / 2);
    double sum = 0;
    // Leaves 4096 samples out at either end, where the encoder's delay and the fades at the edges
    // would disturb the level.
    const int from = 4096, to = length - 4096;
    for (int i = from; i < to; ++i)
        sum += (double) mono.getSample (0, i) * mono.getSample (0, i);
    EXPECT_NEAR (std::sqrt (sum / (to - from)), expectedRms, 0.05 * expectedRms);
}

} // namespace

// A producer drops takes in a burst; each is decoded on a thread of its own, side by side, and
// freed on another later. What the decodes took must go back to the system when the takes go:
// the allocator keeps what is freed with the arena of the thread that allocated it, which may
// have left by then. So a decoded take is not the allocator's to keep at all.
TEST (VocalLoading, DecodedTakesGiveTheirMemoryBackWhenTheyGo)
{
    TempFolder temp;
    const int rate = 48000;
    const auto file = testutil::writeWav (temp.file ("take.wav"), testutil::sines (2, 60 * rate, rate), rate);
    auto formats = std::make_shared<juce::AudioFormatManager>();
    formats->registerBasicFormats();
    // Measured after the file is written and the formats are registered, so that neither counts
    // towards the takes.
    const double residentBefore = fixtures::residentMb(), allocatorBefore = fixtures::allocatorInUseMb();
    std::vector<std::unique_ptr<ChopZarnProcessor::DecodeJob>> burst;
    for (int i = 0; i < 2; ++i)
        burst.push_back (std::make_unique<ChopZarnProcessor::DecodeJob> (file, formats, ChopZarnProcessor::DecodeJob::IfNotThere::refuse));
    {
        std::vector<std::thread> decoders;
        // Captures a reference to the element in burst, which is neither resized nor cleared until
        // every decoder has been joined.
        for (auto& decode : burst)
            decoders.emplace_back ([&decode] { decode->run(); });
        for (auto& decoder : decoders)
            decoder.join();
    }
    for (auto& decode : burst)
    {
        ASSERT_TRUE (decode->succeeded.load());
        ASSERT_EQ (decode->decoded->getNumSamples(), 60 * rate);
    }
    // Each mono take is 11 MB, and its decode wrote 15 MB more on the way.
    EXPECT_LT (fixtures::allocatorInUseMb() - allocatorBefore, 2.0) << "the allocator holds the takes";

    // Frees the takes on a third thread, neither the one that decoded them nor the test's own. The
    // join makes sure they are gone before the resident size is read.
    std::thread ([&] { burst.clear(); }).join();
    EXPECT_LT (fixtures::residentMb() - residentBefore, 4.0) << "kept after the takes went";
}
