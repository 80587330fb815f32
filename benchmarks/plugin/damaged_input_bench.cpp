#include "ChopZarnProcessor.h"
#include "plugin/DamagedAudio.h"

#include <benchmark/benchmark.h>

#include <thread>

// Damaged projects and damaged audio files: whatever a saved state or a file header claims,
// a restore (with the processor made and destroyed around it) and a refused or cut load
// take milliseconds, not the minutes the claims would ask for.

namespace
{
using damaged::FileBytes;

juce::ScopedJuceInitialiser_GUI& juceRuntime()
{
    static juce::ScopedJuceInitialiser_GUI instance;
    return instance;
}

juce::MemoryBlock stateBytes (int which)
{
    juce::MemoryOutputStream out;
    auto text = [&] (const char* s) { out.write (s, std::strlen (s) + 1); };
    switch (which)
    {
        case 0: // a valid save
        {
            juceRuntime();
            ChopZarnProcessor p;
            juce::MemoryBlock block;
            p.getStateInformation (block);
            return block;
        }
        case 1: // 14 bytes claiming 2^31-1 properties
            text ("CHOPZARN");
            out.write ("\x04\xff\xff\xff\x7f", 5);
            break;
        case 2: // 10,000 nested children
            text ("CHOPZARN");
            out.writeCompressedInt (0);
            out.writeCompressedInt (1);
            for (int i = 0; i < 10000; ++i)
            {
                text ("c");
                out.writeCompressedInt (0);
                out.writeCompressedInt (i + 1 < 10000 ? 1 : 0);
            }
            break;
        default: // 4 MB: 1,000 children with a 4,000-character note each
        {
            text ("CHOPZARN");
            out.writeCompressedInt (0);
            out.writeCompressedInt (1000);
            const std::string note (4000, 'x');
            for (int i = 0; i < 1000; ++i)
            {
                text ("PARAM");
                out.writeCompressedInt (1);
                text ("note");
                out.writeCompressedInt ((int) note.size() + 2);
                out.writeByte (5);
                text (note.c_str());
                out.writeCompressedInt (0);
            }
        }
    }
    return out.getMemoryBlock();
}

void RestoreAndDestroy (benchmark::State& state)
{
    juceRuntime();
    const auto bytes = stateBytes ((int) state.range (0));
    for (auto _ : state)
    {
        ChopZarnProcessor p;
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    }
    state.counters["bytes"] = (double) bytes.getSize();
}

juce::File damagedFile (int which)
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelloran-bench", "", false);
        f.createDirectory();
        return f;
    }();
    FileBytes f;
    juce::String name;
    switch (which)
    {
        case 0: // 44 bytes: 1000 channels for 600 s
            f = damaged::wavHead (1000, 44100, 16);
            f.tag ("data").le32 (1000u * 600u * 44100u * 2u);
            name = "thousand.wav";
            break;
        case 1: // 80 bytes of RF64: 1000 channels for 600 s
            f = damaged::rf64Head (1000, 44100, 16, 1000ull * 600ull * 44100ull * 2ull);
            name = "thousand-rf64.wav";
            break;
        case 2: // 44 bytes: 768 kHz for 600 s
            f = damaged::wavHead (1, 768000, 16);
            f.tag ("data").le32 (600u * 768000u * 2u);
            name = "fast.wav";
            break;
        default: // 200 comment chunks claiming 65,535 notes each
            f = damaged::aiffHead (1, 4096);
            for (int i = 0; i < 200; ++i)
                f.tag ("COMT").be32 (2).be16 (65535);
            f.tag ("SSND").be32 (8 + 8192).be32 (0).be32 (0).square16 (1, 4096, true);
            name = "comments.aiff";
    }
    const auto file = folder.getChildFile (name);
    f.writeTo (file);
    return file;
}

void LoadDamagedFile (benchmark::State& state)
{
    juceRuntime();
    const auto file = damagedFile ((int) state.range (0));
    ChopZarnProcessor p;
    for (auto _ : state)
    {
        // Until refused: the checks run on the decode worker, and a tick reports them.
        p.loadVocal (file);
        while (! p.decodes.empty() && ! p.decodes.back()->finished.load())
            std::this_thread::yield();
        p.timerCallback();
        benchmark::DoNotOptimize (p.lastError);
    }
}
} // namespace

BENCHMARK (RestoreAndDestroy)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
BENCHMARK (LoadDamagedFile)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
