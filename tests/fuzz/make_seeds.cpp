// Writes the fuzz targets' starting inputs: small valid files of every kind they read.
//   make_seeds <folder>   writes <folder>/state/* and <folder>/vocal/*
// A vocal seed's first byte picks its extension, as the vocal target reads it.
#include "ChopZarnProcessor.h"
#include "ParameterIds.h"

#include <cmath>

namespace
{
// Channel c carries 330 * (c + 1) Hz, so a stereo seed has 330 Hz on one side and 660 Hz on the
// other rather than two equal channels.
juce::AudioBuffer<float> tone (int channels, int length, double rate)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * (c + 1) * i / rate));
    return buffer;
}

// Encodes a tone in memory and returns the file's bytes, or an empty block if the format refuses
// the combination of rate, channels and bits.
juce::MemoryBlock encode (juce::AudioFormat& format, int channels, int length, double rate, int bits, int quality = 0)
{
    juce::MemoryBlock block;
    auto* out = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, rate, (unsigned int) channels, bits, {}, quality));
    // The writer owns the stream only once it has been created, so on failure the stream must be
    // deleted here; after success that would free it twice.
    if (writer == nullptr)
    {
        delete out;
        return {};
    }
    writer->writeFromAudioSampleBuffer (tone (channels, length, rate), 0, length);
    writer.reset(); // flushes and deletes the stream
    return block;
}

// An extensionIndex of 0 or more is put in front as one byte. The vocal target takes that byte
// modulo its eight extensions, so 5 picks .ogg. State seeds pass -1, because that target reads its
// input whole.
void writeSeed (const juce::File& folder, const juce::String& name, int extensionIndex, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock seed;
    if (extensionIndex >= 0)
    {
        const auto first = (char) extensionIndex;
        seed.append (&first, 1);
    }
    seed.append (bytes.getData(), bytes.getSize());
    folder.getChildFile (name).replaceWithData (seed.getData(), seed.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    // Has to exist before the first processor and outlive it; the block below destroys its
    // processor well before main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    // getChildFile resolves a relative argument against the working directory and takes an
    // absolute one as it is.
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto states = root.getChildFile ("state"), vocals = root.getChildFile ("vocal");
    states.createDirectory();
    vocals.createDirectory();

    {
        ChopZarnProcessor fresh;
        juce::MemoryBlock block;
        fresh.getStateInformation (block);
        writeSeed (states, "fresh", -1, block);

        // The value is normalised to 0..1, so 0.3 is a position in the parameter's range and not a
        // tempo.
        fresh.apvts.getParameter (ids::bpm)->setValueNotifyingHost (0.3f);
        fresh.apvts.state.setProperty ("gateSteps", 21845, nullptr);
        fresh.apvts.state.setProperty ("vocalPath", "/no/such/take.wav", nullptr);
        fresh.getStateInformation (block);
        writeSeed (states, "edited", -1, block);
    }

    // Indices into the vocal target's extension list: .wav .aif .aiff .flac .mp3 .ogg
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const int length = 2400;
    // The index, not the name, decides how the vocal target reads a seed: the two must agree, and
    // both must follow the order of that target's list.
    writeSeed (vocals, "mono8.wav", 0, encode (wav, 1, length, 8000, 8));
    writeSeed (vocals, "stereo16.wav", 0, encode (wav, 2, length, 22050, 16));
    writeSeed (vocals, "mono16.aif", 1, encode (aiff, 1, length, 8000, 16));
    writeSeed (vocals, "stereo.aiff", 2, encode (aiff, 2, length, 11025, 16));
    writeSeed (vocals, "mono.flac", 3, encode (flac, 1, length, 8000, 16));
    writeSeed (vocals, "stereo.ogg", 5, encode (ogg, 2, 4096, 22050, 16, 0));

    // MP3 has no writer in the framework: the command-line encoder makes it, at 8 kHz.
    const auto wavFile = root.getChildFile ("tone.wav");
    // Both working files sit in root, outside the vocal folder, so they are not mistaken for
    // seeds.
    const auto mp3File = root.getChildFile ("tone.mp3");
    const auto wavBytes = encode (wav, 1, 4000, 8000, 16);
    wavFile.replaceWithData (wavBytes.getData(), wavBytes.getSize());
    juce::ChildProcess lame;
    juce::MemoryBlock mp3;
    // The conditions run in order: start the encoder, wait up to 30 seconds, then load its result.
    // If one fails, only this seed is left out and the program still returns 0.
    if (lame.start (juce::StringArray { "lame", "--quiet", "-b", "8", wavFile.getFullPathName(), mp3File.getFullPathName() })
        && lame.waitForProcessToFinish (30000) && mp3File.loadFileAsData (mp3))
        writeSeed (vocals, "mono8k.mp3", 4, mp3);
    else
        std::fprintf (stderr, "make_seeds: lame is missing, no MP3 seed\n");
    wavFile.deleteFile();
    mp3File.deleteFile();
    return 0;
}
