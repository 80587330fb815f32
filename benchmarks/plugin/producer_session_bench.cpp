#include "ChopZarnProcessor.h"
#include "ParameterIds.h"
#include "fixtures/ProcessMemory.h"
#include "plugin/ProcessorTestUtils.h"

#include <benchmark/benchmark.h>

#include <random>

// A producer's long session, as a host runs it: two instances, takes dropped one at a time and
// three to five in a row without waiting, a ten-minute MP3 and a ten-minute 96 kHz stereo WAV
// among the short recorded ones, a broken file now and then, knobs turned, and each instance
// closed and made again (restoring its state) every 20 s, busy or not. Decodes overlap on many
// threads that come and go, so what they freed lands in many of the allocator's arenas.
//
// Arguments: the worker configuration (as the let-go table has them: every worker, no analysis
// worker, the decode worker alone, the analysis worker alone, the render worker alone) and the
// session's seconds. Reports resident memory (/proc/self/status) before the series, at its
// peak, its lowest in the middle and the last third (the trend), and once both instances are
// closed and their threads have left, with the allocator's bytes in use beside it; and the
// longest turn of the message loop (20 ms when nothing on it waited).
// Aim: under 500 MB at the end of a 300-s session, and no upward trend over 25 minutes.

namespace
{
using fixtures::allocatorInUseMb;
using fixtures::residentMb;

/** The takes of the session, made once per process. The long ones are written a block at a
    time, so that making them leaves no vocal-sized buffer in this process. */
struct SessionTakes
{
    SessionTakes()
    {
        const juce::File vocals { PELLORAN_VOCALS_DIR };
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        for (int i = 0; i < 9; ++i)
        {
            const auto original = vocals.getChildFile (juce::StringArray { "sung-12s.wav", "sung-male-9s.wav", "spoken-15s.ogg" }[i % 3]);
            const auto copy = folder.getChildFile ("take " + juce::String (i) + original.getFileExtension());
            original.copyFileTo (copy);
            shortTakes.add (copy);
        }

        const auto sung = vocals.getChildFile ("sung-12s.wav");
        const auto tenMinutesAt44 = folder.getChildFile ("long take 44k.wav");
        writeLooped (formats, sung, tenMinutesAt44, 44100, 1, 16);
        longMp3 = folder.getChildFile ("long take.mp3");
        error = testutil::encodeMp3 (tenMinutesAt44, longMp3, 128);
        tenMinutesAt44.deleteFile();
        longWav = folder.getChildFile ("long take 96k stereo.wav");
        writeLooped (formats, vocals.getChildFile ("sung-male-9s.wav"), longWav, 96000, 2, 16);

        broken = folder.getChildFile ("broken.wav");
        juce::MemoryBlock junk (40000);
        for (size_t i = 0; i < junk.getSize(); ++i)
            junk[i] = (char) (i * 7919 % 251);
        junk.copyFrom ("RIFF", 0, 4);
        broken.replaceWithData (junk.getData(), junk.getSize());
    }

    ~SessionTakes() { folder.deleteRecursively(); }

    /** Ten minutes of the recording looped, at rate with channels, resampled by nearest sample
        (good enough for a decoder to chew on). */
    static void writeLooped (juce::AudioFormatManager& formats, const juce::File& from, const juce::File& to,
                             double rate, int channels, int bits)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (from));
        if (reader == nullptr)
            return;
        juce::AudioBuffer<float> recording ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&recording, 0, recording.getNumSamples(), 0, true, true);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> out (to.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
            return;
        out.release();
        const auto total = (juce::int64) (600.0 * rate);
        const double step = reader->sampleRate / rate;
        juce::AudioBuffer<float> block (channels, 65536);
        for (juce::int64 done = 0; done < total; done += block.getNumSamples())
        {
            const int count = (int) juce::jmin ((juce::int64) block.getNumSamples(), total - done);
            for (int i = 0; i < count; ++i)
            {
                const auto at = (int) ((juce::int64) ((double) (done + i) * step) % recording.getNumSamples());
                for (int ch = 0; ch < channels; ++ch)
                    block.setSample (ch, i, recording.getSample (ch % recording.getNumChannels(), at) * (ch == 0 ? 1.0f : 0.8f));
            }
            writer->writeFromAudioSampleBuffer (block, 0, count);
        }
    }

    juce::File folder = testutil::uniqueTempFolder ("pelloran-producer");
    juce::Array<juce::File> shortTakes;
    juce::File longMp3, longWav, broken;
    juce::String error;
};

const std::vector<std::function<bool (const juce::String&)>>& workerConfigurations()
{
    static const std::vector<std::function<bool (const juce::String&)>> all {
        [] (const juce::String&) { return true; },
        [] (const juce::String& name) { return name != "Pelloran analysis"; },
        [] (const juce::String& name) { return name == "Pelloran decode"; },
        [] (const juce::String& name) { return name == "Pelloran analysis"; },
        [] (const juce::String& name) { return name == "Pelloran render"; },
    };
    return all;
}

void ProducerSession (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    static SessionTakes takes;
    if (takes.error.isNotEmpty() || ! takes.longWav.existsAsFile())
    {
        state.SkipWithError (takes.error.isNotEmpty() ? takes.error.toRawUTF8() : "the long takes could not be written");
        return;
    }
    const auto& allow = workerConfigurations()[(size_t) state.range (0)];
    const double seconds = (double) state.range (1);

    for (auto _ : state)
    {
        std::mt19937 random (38);
        const auto chance = [&] (int percent) { return (int) (random() % 100) < percent; };
        const auto anyTake = [&]
        {
            const int pick = (int) (random() % 20);
            if (pick == 0)
                return takes.longMp3;
            if (pick == 1)
                return takes.longWav;
            if (pick == 2)
                return takes.broken;
            return takes.shortTakes[pick % takes.shortTakes.size()];
        };
        const auto makeInstance = [&] (const juce::MemoryBlock& restored)
        {
            std::unique_ptr<ChopZarnProcessor> p;
            {
                testutil::RefusedStarts refused (allow);
                p = std::make_unique<ChopZarnProcessor>();
            }
            if (! restored.isEmpty())
                p->setStateInformation (restored.getData(), (int) restored.getSize());
            return p;
        };

        const int threadsBefore = testutil::threadCount();
        const double before = residentMb();
        const double inUseBefore = allocatorInUseMb();
        std::array<std::unique_ptr<ChopZarnProcessor>, 2> instances { makeInstance ({}), makeInstance ({}) };
        double peak = before, lowMiddle = 1e9, lowLast = 1e9;
        double longestSlice = 0; // a 20-ms turn of the message loop, with whatever it ran
        int drops = 0, remakes = 0;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto elapsed = [&] { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };
        double nextRemake = 10.0;

        while (elapsed() < seconds)
        {
            auto& p = instances[random() % 2];
            if (chance (20))
            {
                const int burst = 3 + (int) (random() % 3);
                for (int i = 0; i < burst; ++i, ++drops)
                    p->loadVocal (anyTake());
            }
            else if (chance (60))
            {
                p->loadVocal (anyTake());
                ++drops;
            }
            else
            {
                auto* param = p->apvts.getParameter (chance (50) ? ids::pitch : ids::gateSrc);
                param->setValueNotifyingHost ((float) (random() % 1000) / 1000.0f);
            }

            const auto until = elapsed() + 0.3 + (double) (random() % 2200) / 1000.0;
            while (elapsed() < until && elapsed() < seconds)
            {
                const auto sliceStart = juce::Time::getMillisecondCounterHiRes();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                longestSlice = juce::jmax (longestSlice, juce::Time::getMillisecondCounterHiRes() - sliceStart);
                const double now = residentMb();
                peak = juce::jmax (peak, now);
                if (elapsed() > seconds / 3 && elapsed() < seconds * 2 / 3)
                    lowMiddle = juce::jmin (lowMiddle, now);
                else if (elapsed() > seconds * 2 / 3)
                    lowLast = juce::jmin (lowLast, now);
                if (elapsed() >= nextRemake)
                {
                    // Alternately, one instance every 10 s: each is made anew every 20 s.
                    auto& closing = instances[(size_t) (remakes++ % 2)];
                    juce::MemoryBlock saved;
                    closing->getStateInformation (saved);
                    closing.reset();
                    closing = makeInstance (saved);
                    nextRemake += 10.0;
                }
            }
        }
        const double atEnd = residentMb();
        const double inUseAtEnd = allocatorInUseMb();
        for (auto& p : instances)
            p.reset();
        // Their threads leave on their own, letting go of what they held: once they have.
        testutil::dispatchUntil ([&] { return testutil::threadCount() <= threadsBefore; }, 30000);

        state.counters["drops"] = drops;
        state.counters["remakes"] = remakes;
        state.counters["resident_before_MB"] = before;
        state.counters["resident_peak_MB"] = peak;
        state.counters["resident_low_middle_third_MB"] = lowMiddle;
        state.counters["resident_low_last_third_MB"] = lowLast;
        state.counters["resident_end_MB"] = atEnd;
        state.counters["resident_closed_MB"] = residentMb();
        state.counters["in_use_before_MB"] = inUseBefore;
        state.counters["in_use_end_MB"] = inUseAtEnd;
        state.counters["in_use_closed_MB"] = allocatorInUseMb();
        state.counters["message_turn_longest_ms"] = longestSlice;
    }
}
} // namespace

BENCHMARK (ProducerSession)
    ->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 300 } })
    ->Args ({ 0, 1500 }) // the long run: does the lowest point creep up?
    ->Iterations (1)
    ->Unit (benchmark::kSecond)
    ->UseRealTime();
