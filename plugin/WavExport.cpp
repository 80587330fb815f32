#include "ChopZarnProcessor.h"
#include "ExportFile.h"

// Exports run synchronously on the message thread, inside the editor's drag gestures, and
// write what is on show, never a render still running.

namespace
{
constexpr int maxNameTries = 64;
constexpr int wavChannels = 2;
constexpr int wavBits = 24;

// The WAV writer deletes the stream it writes to; this lends it ours, so that the
// stream's own errors can still be checked once the writer has finished the header.
class LentStream : public juce::OutputStream
{
public:
    explicit LentStream (juce::OutputStream& target) : out (target) {}
    void flush() override { out.flush(); }
    bool setPosition (juce::int64 newPosition) override { return out.setPosition (newPosition); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return out.write (data, numBytes); }

private:
    juce::OutputStream& out;
};

bool writeStereo (juce::OutputStream& stream, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    juce::WavAudioFormat wav;
    auto lent = std::make_unique<LentStream> (stream);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (lent.get(), sampleRate, (unsigned int) wavChannels, wavBits, {}, 0));
    if (writer == nullptr)
        return false;
    lent.release(); // the writer owns it now

    // A one-channel buffer feeds both sides.
    const float* channels[] = { buffer.getReadPointer (0),
                                buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1)) };
    const bool written = writer->writeFromFloatArrays (channels, wavChannels, buffer.getNumSamples());
    writer.reset(); // writes the final header
    return written;
}

bool readsBackWhole (const juce::File& file, int numSamples)
{
    juce::WavAudioFormat wav;
    auto input = file.createInputStream();
    if (input == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.release(), true));
    return reader != nullptr && reader->numChannels == (unsigned int) wavChannels
           && reader->bitsPerSample == (unsigned int) wavBits && reader->lengthInSamples == numSamples;
}

// The file of the render's last export while the render is unchanged, else a new one.
juce::File exportRender (const ChopZarnProcessor& processor, const ChopZarnProcessor::BufferPtr& audio,
                         ChopZarnProcessor::Exported& last, const juce::String& subFolder, const juce::String& stem)
{
    if (audio == nullptr)
        return {};
    if (auto reused = processor.reuseExport (last, audio); reused != juce::File())
        return reused;

    auto file = processor.writeWav (*audio, subFolder, stem);
    if (file != juce::File())
        last = { audio, file };
    return file;
}

// The tempo of the render on show, which a render still running may be about to change.
double shownTempo (const ChopZarnProcessor& processor, const ChopZarnProcessor::Result& shown)
{
    return shown.bpm > 0 ? shown.bpm : processor.getEffectiveBpm();
}

juce::String tempoText (double bpm)
{
    return juce::String (juce::roundToInt (bpm)) + "bpm";
}
} // namespace

juce::File ChopZarnProcessor::getExportRoot()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Pelloran");
}

juce::File ChopZarnProcessor::uniqueExportFile (const juce::String& subFolder, const juce::String& stem,
                                                const juce::String& extension) const
{
    const auto root = getExportRoot();
    const auto dir = root.getChildFile (subFolder);
    if (dir.getParentDirectory() != root || ! dir.createDirectory().wasOk())
        return {};

    const auto name = stem.trim();
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    juce::Random random;

    for (int attempt = 0; attempt < maxNameTries; ++attempt)
    {
        const auto digits = juce::String::toHexString (random.nextInt (65536)).paddedLeft ('0', 4);
        const auto fileName = name + "_" + stamp + "_" + digits + extension;

        // Joined as text, not through getChildFile, which would read a leading "~" as
        // someone's home folder. Whatever the name holds, the file stays in dir.
        const juce::File candidate (dir.getFullPathName() + juce::File::getSeparatorString() + fileName);
        if (candidate.getParentDirectory() != dir || candidate.getFileName() != fileName)
            return {};
        if (! candidate.exists())
            return candidate;
    }
    return {};
}

juce::File ChopZarnProcessor::reuseExport (const Exported& previous, const BufferPtr& current) const
{
    if (current == nullptr)
        return {};
    const auto written = previous.source.lock();
    if (written == nullptr || written.get() != current.get() || ! previous.file.existsAsFile())
        return {};
    return previous.file;
}

juce::File ChopZarnProcessor::writeWav (const juce::AudioBuffer<float>& buffer, const juce::String& subFolder,
                                        const juce::String& stem) const
{
    if (buffer.getNumSamples() <= 0 || buffer.getNumChannels() <= 0)
        return {};

    auto claimed = claimExportFile (*this, subFolder, stem, ".wav");
    if (claimed.stream == nullptr)
        return {};

    // Written only once it is on disk whole: flushed and closed without an error and
    // read back with the format and length it was meant to have.
    const bool written = writeStereo (*claimed.stream, buffer, sourceRate);
    const bool closed = claimed.stream->close();
    if (written && closed && readsBackWhole (claimed.file, buffer.getNumSamples()))
        return claimed.file;

    claimed.file.deleteFile();
    return {};
}

juce::File ChopZarnProcessor::exportPad (int pad)
{
    if (pad < 0 || pad >= (int) pads.size() || ! pads[(size_t) pad].valid)
        return {};
    const auto& p = pads[(size_t) pad];
    const auto stem = vocalStem (vocalName) + " chop " + juce::String (pad + 1).paddedLeft ('0', 2) + " "
                      + chop::noteName (p.note);
    return exportRender (*this, p.audio, padExports[(size_t) pad], "Chops", stem);
}

juce::File ChopZarnProcessor::exportLoop()
{
    const auto stem = vocalStem (vocalName) + " " + loop.name + " " + tempoText (shownTempo (*this, loop));
    return exportRender (*this, loop.audio, loopExport, "Loops", stem);
}

juce::File ChopZarnProcessor::exportGate()
{
    const auto stem = vocalStem (vocalName) + " GATE " + gate.name + " " + tempoText (shownTempo (*this, gate));
    return exportRender (*this, gate.audio, gateExport, "Gates", stem);
}

juce::StringArray ChopZarnProcessor::exportKit()
{
    juce::StringArray paths;
    for (int i = 0; i < (int) pads.size(); ++i)
    {
        const auto file = exportPad (i);
        if (file.existsAsFile())
            paths.add (file.getFullPathName());
    }
    return paths;
}
