/*
 * Feeds the vocal loader files whose headers promise more than their bytes hold, together with
 * sound files of the same kinds, and checks that each is refused with the usual text or loads at
 * its real length. The damaged files are built byte by byte, or made by patching a valid file, and
 * written to a temporary folder. Most checks go through load(), which runs a fresh processor up to
 * the end of decoding; some call the chunk check or the reader directly to show which step refuses
 * a file.
 */
#include "AudioChunkCheck.h"
#include "DamagedAudio.h"
#include "ProcessorTestUtils.h"
#include "VocalDecoding.h"

#include <gtest/gtest.h>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

// Audio files whose headers claim what their bytes do not hold. Each one must be refused
// with the usual text, or load as the audio it really holds, and never hang or crash.
using damaged::FileBytes;
using testutil::TempFolder;

namespace
{
const juce::String& hint = testutil::readHint;

// What is left after a load attempt. When no source came out of it, samples is 0 and error holds
// the processor's last message.
struct Loaded
{
    bool ok = false;
    int samples = 0;
    juce::String error;
};

Loaded load (const juce::File& file)
{
    ChopZarnProcessor p;
    Loaded result;
    const bool accepted = p.loadVocal (file);
    // Needed before source is read: loadVocal() returning true only means that decoding was
    // started.
    testutil::finishDecode (p); // the samples are decoded on a thread of their own
    // Both conditions matter, since a file can be accepted by its header and still give no audio
    // once it is decoded.
    result.ok = accepted && p.source != nullptr;
    result.samples = p.source != nullptr ? p.source->getNumSamples() : 0;
    result.error = p.lastError;
    return result;
}

// Appends a data chunk whose claimed size is independent of the frames really written, which is
// how most cases here get their false length. The bytes are taken by value, so the caller's copy
// stays as it was.
FileBytes withData (FileBytes f, juce::uint32 claimedBytes, int channels, int frames)
{
    f.tag ("data").le32 (claimedBytes);
    f.square16 (channels, frames);
    return f;
}
} // namespace

TEST (DamagedAudio, HeadersClaimingMoreThanTheFileHoldsAreRefusedOrCut)
{
    TempFolder temp;
    // Ten minutes of mono 16-bit audio at 44.1 kHz, 52,920,000 bytes.
    const juce::uint32 tenMinutes = 600u * 44100u * 2u;
    struct Case { const char* name; FileBytes bytes; int expected; };
    std::vector<Case> cases;
    // 0xffff channels reads as 4294967295 channels, -1 as an int
    cases.push_back ({ "ffff.wav", withData (damaged::wavHead (0xffff, 44100, 16), 1u << 20, 1, 8192), 0 });
    cases.push_back ({ "ffff-rf64.wav", damaged::rf64Head (0xffff, 44100, 16, 1u << 30), 0 });
    // 1000 channels for 600 s, no data after the header: 44 bytes of WAV, 80 of RF64
    cases.push_back ({ "thousand.wav", withData (damaged::wavHead (1000, 44100, 16), 1000u * tenMinutes, 1, 0), 0 });
    // RF64 stores its sizes in 64 bits, so the product is made in 64 bits as well: 52,920,000,000
    // bytes, far past what a 32-bit field can hold.
    cases.push_back ({ "thousand-rf64.wav", damaged::rf64Head (1000, 44100, 16, 1000ull * tenMinutes), 0 });
    // 768 kHz for 600 s in 44 bytes
    cases.push_back ({ "fast.wav", withData (damaged::wavHead (1, 768000, 16), 600u * 768000u * 2u, 1, 0), 0 });
    // a real second under a header claiming ten minutes: the second loads
    cases.push_back ({ "second.wav", withData (damaged::wavHead (1, 44100, 16), tenMinutes, 1, 44100), 44100 });
    // The expected count is in frames, so the stereo file gives 44100 just like the mono one.
    cases.push_back ({ "second-rf64.wav", [&] { auto f = damaged::rf64Head (2, 44100, 16, 4ull * tenMinutes); f.square16 (2, 44100); return f; }(), 44100 });

    for (const auto& c : cases)
    {
        const auto file = temp.file (c.name);
        ASSERT_TRUE (c.bytes.writeTo (file));
        const auto result = load (file);
        // An expected count of 0 stands for a refusal. Such a file must also leave no samples and
        // name itself in the error text.
        EXPECT_EQ (result.ok, c.expected > 0) << c.name;
        EXPECT_EQ (result.samples, c.expected) << c.name;
        if (c.expected == 0)
            EXPECT_EQ (result.error, "could not read " + juce::String (c.name) + hint);
    }
}

TEST (DamagedAudio, MetadataChunksThatDoNotFitAreRefusedBeforeTheFrameworkParsesThem)
{
    // Puts the chunks under test between a valid head and valid sound data, so they alone decide
    // whether the file is refused.
    auto aiffWith = [] (const std::function<void (FileBytes&)>& chunks)
    {
        auto f = damaged::aiffHead (1, 4096);
        chunks (f);
        // The chunk size is 8 + 4096 * 2 = 8200: two four-byte fields, then 4096 samples of two
        // bytes, high byte first as AIFF wants them.
        f.tag ("SSND").be32 (8 + 4096 * 2).be32 (0).be32 (0).square16 (1, 4096, true);
        return f;
    };
    // Does the same for WAV, with the chunks ahead of the data chunk.
    auto wavWith = [] (const std::function<void (FileBytes&)>& chunks)
    {
        auto f = damaged::wavHead (1, 44100, 16);
        chunks (f);
        return withData (f, 4096 * 2, 1, 4096);
    };

    struct Case { const char* name; FileBytes bytes; bool sound; };
    std::vector<Case> cases;
    cases.push_back ({ "comments.aiff", aiffWith ([] (FileBytes& f) {
                           for (int i = 0; i < 200; ++i)
                               f.tag ("COMT").be32 (2).be16 (65535); // 65,535 notes in two bytes
                       }), false });
    cases.push_back ({ "markers.aiff", aiffWith ([] (FileBytes& f) { f.tag ("MARK").be32 (2).be16 (65535); }), false });
    // The ten bytes are fully used by the count, the time, the marker and the text length, so none
    // is left for the 60,000 characters claimed.
    cases.push_back ({ "long-comment.aiff", aiffWith ([] (FileBytes& f) { f.tag ("COMT").be32 (10).be16 (1).be32 (0).be16 (0).be16 (60000); }), false });
    cases.push_back ({ "no-channels.aiff", [] { auto f = damaged::aiffHead (0, 4096); f.tag ("SSND").be32 (8).be32 (0).be32 (0); return f; }(), false });
    cases.push_back ({ "good-notes.aiff", aiffWith ([] (FileBytes& f) {
                           // A sound comment of 14 bytes: the count takes 2, the fixed fields 8,
                           // and the text "hey" 4 with its padding byte. The marker below adds up
                           // the same way to 12.
                           f.tag ("COMT").be32 (2 + 8 + 4).be16 (1).be32 (7).be16 (0).be16 (3).bytes ({ 'h', 'e', 'y', 0 });
                           f.tag ("MARK").be32 (2 + 6 + 4).be16 (1).be16 (1).be32 (100).bytes ({ 2, 'i', 'n', 0 });
                       }), true });
    // a list running past the end of the file: the framework's reader never leaves it
    cases.push_back ({ "list.wav", [] { auto f = damaged::wavHead (1, 44100, 16); f.tag ("LIST").le32 (1000).tag ("adtl"); return f; }(), false });
    // The list's 14 bytes are consistent, but the label inside has only 2, fewer than the four its
    // cue number needs.
    cases.push_back ({ "label.wav", wavWith ([] (FileBytes& f) { f.tag ("LIST").le32 (4 + 8 + 2).tag ("adtl").tag ("labl").le32 (2).bytes ({ 1, 2 }); }), false });
    // The chunk claims a gigabyte, which runs past the end of the file and takes in the data chunk
    // after it.
    cases.push_back ({ "cue.wav", wavWith ([] (FileBytes& f) { f.tag ("cue ").le32 (0x40000000u).le32 (1); }), false });
    cases.push_back ({ "good-label.wav", wavWith ([] (FileBytes& f) {
                          f.tag ("LIST").le32 (4 + 8 + 8).tag ("adtl").tag ("labl").le32 (8).le32 (1).bytes ({ 'c', 'u', 'e', 0 });
                      }), true });
    // This chunk also claims a gigabyte, but its type is unknown and it follows the sound data, so
    // the file must still load.
    cases.push_back ({ "unknown-tail.wav", [&] { auto f = wavWith ([] (FileBytes&) {}); f.tag ("junk").le32 (1u << 30); return f; }(), true });

    TempFolder temp;
    for (const auto& c : cases)
    {
        const auto bytes = c.bytes.block();
        // The stream reads the block in place without a copy, so the block has to outlive it.
        juce::MemoryInputStream in (bytes, false);
        // The check is tested by itself first, then through a complete load of the same bytes, so
        // a failure shows whether the check or its use is at fault.
        EXPECT_EQ (audioChunksAreSound (in), c.sound) << c.name;

        const auto file = temp.file (c.name);
        ASSERT_TRUE (c.bytes.writeTo (file));
        const auto result = load (file);
        EXPECT_EQ (result.ok, c.sound) << c.name << ": " << result.error;
        EXPECT_EQ (result.samples, c.sound ? 4096 : 0) << c.name;
    }
}

#if JUCE_LINUX || JUCE_MAC
TEST (DamagedAudio, APipeOrAFolderNamedLikeAudioIsRefusedWithoutOpeningIt)
{
    TempFolder temp;
    const auto pipe = temp.file ("take.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = temp.file ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    // Both names end in .wav, so the extension can't be the reason for the refusal. Each is tried
    // at three levels: the file check, opening a reader, and a whole load.
    for (const auto& file : { pipe, folder })
    {
        EXPECT_FALSE (isRegularFile (file));
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        EXPECT_EQ (openVocalReader (formats, file), nullptr); // opening the pipe would wait for a writer
        const auto result = load (file);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, "could not read " + file.getFileName() + hint);
    }
}
#endif

TEST (DamagedAudio, FlacClaimingBillionsOfSamplesLoadsTheOnesItHolds)
{
    TempFolder temp;
    juce::FlacAudioFormat flac;
    const int length = 44100;
    const auto file = testutil::writeAudio (temp.file ("take.flac"), flac, testutil::sines (2, length, 44100), 44100, 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The byte positions below hold only if the file begins with the marker, with stream info as
    // the first block after it.
    ASSERT_EQ (std::memcmp (bytes.getData(), "fLaC", 4), 0);

    // Stream info's 36-bit sample count, in bytes 21 (low four bits) to 25: all ones.
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    // Only the low four bits belong to the sample count. The upper four are part of another field
    // and are kept by using an OR. The count becomes 2^36 - 1, or 68,719,476,735.
    b[21] |= 0x0f;
    for (int i = 22; i <= 25; ++i)
        b[i] = 0xff;
    const auto claiming = temp.file ("claiming.flac");
    ASSERT_TRUE (claiming.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = openVocalReader (formats, claiming);
    ASSERT_NE (reader, nullptr);
    // Shows that the patch took effect and the reader believes the header. Otherwise the length
    // check below would prove nothing.
    EXPECT_GT (reader->lengthInSamples, (juce::int64) 4000000000);
    const auto mono = decodeVocalMono (*reader);
    ASSERT_NE (mono, nullptr);
    // The count comes from the samples that could be decoded, so it is the original 44100 and not
    // the patched number.
    EXPECT_EQ (mono->getNumSamples(), length);
}

TEST (DamagedAudio, SilenceInsideACompressedFileIsKept)
{
    // Two seconds of digital silence between two tones: a pause, not the end of the audio.
    TempFolder temp;
    // The tones are 22,050 samples each and the gap is 88,200, so the whole take is 132,300
    // samples long.
    const int rate = 44100, part = rate / 2, gap = 2 * rate;
    juce::AudioBuffer<float> take (1, part + gap + part);
    // A new buffer's contents are undefined, and the gap between the tones is never written, so it
    // has to be cleared here.
    take.clear();
    const auto tone = testutil::sines (1, part, rate);
    take.copyFrom (0, 0, tone, 0, 0, part);
    take.copyFrom (0, part + gap, tone, 0, 0, part);
    // Makes the very last sample clearly nonzero, so the sound ends exactly where the buffer does
    // and the expected length is not in doubt.
    take.setSample (0, take.getNumSamples() - 1, 0.25f);

    juce::FlacAudioFormat flac;
    const auto file = testutil::writeAudio (temp.file ("pause.flac"), flac, take, rate, 16);
    const auto result = load (file);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.samples, take.getNumSamples());
}

// MPEG-2 and MPEG-2.5 layer III, as the command-line encoder writes for low rates: the
// framework's reader claims twice their length and fails past their real end.
TEST (DamagedAudio, LowRateMp3LoadsTheAudioItHolds)
{
    TempFolder temp;
    for (const int rate : { 22050, 8000 })
    {
        // One and a half seconds: 33,075 samples at 22,050 Hz and 12,000 at 8,000 Hz.
        const int length = (int) (rate * 1.5);
        const auto wavFile = testutil::writeWav (temp.file ("low.wav"), testutil::sines (1, length, rate), rate);
        const auto mp3File = temp.file ("low" + juce::String (rate) + ".mp3");
        ASSERT_EQ (testutil::encodeMp3 (wavFile, mp3File, 32), "");

        ChopZarnProcessor p;
        ASSERT_TRUE (testutil::loadAndWait (p, mp3File)) << rate << ": " << p.lastError;
        EXPECT_EQ (p.sourceRate, rate);
        const auto& mono = p.getSource();
        EXPECT_GE (mono.getNumSamples(), length) << rate;
        // The codec may add some padding, here up to 4,608 samples. A doubled length would be
        // 66,150 or 24,000 samples, well above both limits.
        EXPECT_LT (mono.getNumSamples(), length + 4 * 1152) << rate;

        // 0.5 sin 220 Hz, after the codec's start-up
        double sum = 0;
        // A quarter of a second is left out at each end. At 22,050 Hz the sum runs from 5,512 up
        // to 27,563.
        const int from = rate / 4, to = length - rate / 4;
        for (int i = from; i < to; ++i)
            sum += (double) mono.getSample (0, i) * mono.getSample (0, i);
        // A sine with a peak of 0.5 has an RMS of about 0.354. This shows that the decoded samples
        // are the tone itself and not silence of the right length.
        EXPECT_NEAR (std::sqrt (sum / (to - from)), 0.5 / std::sqrt (2.0), 0.05) << rate;
    }
}
