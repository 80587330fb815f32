#pragma once

#include "ChopZarnProcessor.h"
#include "ThreadLaunch.h"
#include "fixtures/TempFolders.h"
#include "fixtures/VocalFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <unistd.h>

/** Helpers shared by the processor tests: temporary folders, audio files written
    with the framework's writers, hand-made banks and block-by-block rendering. */
namespace testutil
{

using fixtures::uniqueTempFolder;

/** What follows "could not read " and a refused file's name in lastError. */
inline const juce::String readHint = ": try a wav, aiff, flac or mp3 of at least a second";

/** Far above what a load, a restore or a close takes (well under a millisecond) and far below a
    join of a stuck or starved thread, or a wait for a drive that has gone: the figures
    themselves are in the message-thread benchmarks. */
constexpr double promptMs = 250.0;

/** Wall-clock milliseconds that call takes. */
inline double millisecondsFor (const std::function<void()>& call)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    call();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

/** Lets through only the thread starts that allow answers yes to, for as long as it lives. */
struct RefusedStarts
{
    explicit RefusedStarts (std::function<bool (const juce::String&)> allow) { setThreadLaunchFilter (std::move (allow)); }
    ~RefusedStarts() { setThreadLaunchFilter ({}); }
};

/** A fresh folder under the system's temporary folder, deleted with its content. */
struct TempFolder
{
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder = uniqueTempFolder ("pelloran-test");
};

/** Writes buffer with the given format's writer; returns the file (which exists on success). */
inline juce::File writeAudio (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer,
                              double sampleRate, int bits, int quality = 0)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream());
    if (out == nullptr)
        return file;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        out.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        return file;
    out.release(); // the writer owns the stream now
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

/** Writes a 24-bit WAV file. */
inline juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    juce::WavAudioFormat wav;
    return writeAudio (file, wav, buffer, sampleRate, 24);
}

/** numChannels x length of sines, channel c at (220 + 110 c) Hz with amplitude 0.5 / (c + 1). */
inline juce::AudioBuffer<float> sines (int numChannels, int length, double sampleRate)
{
    juce::AudioBuffer<float> buffer (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.5f / (float) (c + 1)
                                        * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / sampleRate));
    return buffer;
}

/** A sung, vocal-like take of the notes, written as a 24-bit mono WAV file. */
inline juce::File writeVocal (const juce::File& file, const std::vector<float>& notes, double sampleRate, std::uint32_t seed = 1)
{
    fixtures::VocalStyle style;
    style.sampleRate = sampleRate;
    style.seed = seed;
    return writeWav (file, fixtures::makeVocal (notes, style).audio, sampleRate);
}

/** A stereo buffer of length samples holding value everywhere. */
inline ChopZarnProcessor::BufferPtr constant (float value, int length, int numChannels = 2)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer->getWritePointer (c), value, length);
    return buffer;
}

/** A buffer of length samples made by value (channel, index). */
inline ChopZarnProcessor::BufferPtr generated (int numChannels, int length, const std::function<float (int, int)>& value)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            buffer->setSample (c, i, value (c, i));
    return buffer;
}

/** Puts hand-made buffers into the processor's results and publishes them. */
inline void publish (ChopZarnProcessor& p, const std::array<ChopZarnProcessor::BufferPtr, 16>& padBuffers,
                     ChopZarnProcessor::BufferPtr loop, ChopZarnProcessor::BufferPtr gate, double sampleRate)
{
    for (size_t i = 0; i < padBuffers.size(); ++i)
    {
        p.pads[i] = {};
        p.pads[i].audio = padBuffers[i];
        p.pads[i].valid = padBuffers[i] != nullptr && padBuffers[i]->getNumSamples() > 0;
    }
    p.loop = {};
    p.loop.audio = std::move (loop);
    p.gate = {};
    p.gate.audio = std::move (gate);
    p.sourceRate = sampleRate;
    p.publishBank();
}

/** A note-on as three raw bytes (channel 1..16). */
inline juce::MidiMessage noteOn (int channel, int note, int velocity)
{
    return juce::MidiMessage (0x90 | (channel - 1), note, velocity);
}

/** Renders numSamples in blocks of blockSize; events are placed at their position
    in the whole render. */
inline juce::AudioBuffer<float> render (ChopZarnProcessor& p, int numSamples, int blockSize,
                                        const std::vector<std::pair<int, juce::MidiMessage>>& events = {})
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    juce::AudioBuffer<float> block (2, blockSize);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int count = juce::jmin (blockSize, numSamples - start);
        block.setSize (2, count, false, false, true);
        juce::MidiBuffer midi;
        for (const auto& [at, message] : events)
            if (at >= start && at < start + count)
                midi.addEvent (message, at - start);
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, count);
    }
    return out;
}

/** Runs the message loop until done() holds or timeoutMs pass; returns done(). */
inline bool dispatchUntil (const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

/** Loads file as a drop does, then runs the message loop until its background decode has
    ended; true when the file became the vocal. */
inline bool loadAndWait (ChopZarnProcessor& p, const juce::File& file)
{
    if (! p.loadVocal (file))
        return false;
    dispatchUntil ([&] { return p.decodes.empty(); });
    return p.decodes.empty() && p.lastError.isEmpty() && p.vocalName == file.getFileNameWithoutExtension();
}

/** True while a load asked for has not ended on its worker. */
inline bool decodeRunning (const ChopZarnProcessor& p)
{
    return std::any_of (p.decodes.begin(), p.decodes.end(), [] (const auto& d) { return ! d->finished.load(); });
}

/** Waits (without the message loop) until every running decode has ended, then one timer
    tick takes them over. */
inline void finishDecode (ChopZarnProcessor& p, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (decodeRunning (p) && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    p.timerCallback();
}

/** One timer tick and then, without the message loop, the rest of what it started: waits
    for each render to finish and lets the timer take it over, until none runs. */
inline void tickAndFinish (ChopZarnProcessor& p, int timeoutMs = 30000)
{
    p.timerCallback();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (p.render != nullptr && juce::Time::getMillisecondCounter() < end)
    {
        if (p.render->finished.load())
            p.timerCallback();
        else
            juce::Thread::sleep (1);
    }
}

/** Runs the message loop until no decode, analysis or render is running or asked for. */
inline bool waitUntilIdle (ChopZarnProcessor& p, int timeoutMs = 30000)
{
    return dispatchUntil ([&] { return ! p.isWorking(); }, timeoutMs);
}

/** Polls until done() holds or timeoutMs pass, without the message loop; returns done(). */
inline bool pollUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    return done();
}

/** Threads of this process, as the system counts them: one number, read at once. A listing of
    /proc/self/task taken while threads leave can miss some, or show one twice. */
inline int threadCount()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("\nThreads:", false, false).trimStart().getIntValue();
}

/** The threads of this process, each by the system's id with the name it gave itself. */
using ThreadNames = std::map<int, juce::String>;

inline ThreadNames threadsNow()
{
    ThreadNames threads;
    // Listed again until the listing agrees with the count taken before and after it.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const int counted = threadCount();
        threads.clear();
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            threads[task.getFileName().getIntValue()] = task.getChildFile ("comm").loadFileAsString().trimEnd();
        if ((int) threads.size() == counted && threadCount() == counted)
            break;
    }
    return threads;
}

/** Time enough for a thread that has left its work to leave the process on a machine whose
    every core is busy: a lowered thread may wait seconds there for a core. */
constexpr int threadsLeaveWithinMs = 20000;

/** Waits until the process has no more threads than before held, and extra; then returns an
    empty string. Else, once threadsLeaveWithinMs have passed, the names of the threads that
    were not there before, to say which one stayed. */
inline juce::String threadsThatStay (const ThreadNames& before, int extra = 0)
{
    if (pollUntil ([&] { return threadCount() <= (int) before.size() + extra; }, threadsLeaveWithinMs))
        return {};
    juce::StringArray stayed;
    for (const auto& [id, name] : threadsNow())
        if (before.count (id) == 0)
            stayed.add (name + " (" + juce::String (id) + ")");
    return stayed.isEmpty() ? juce::String ("more threads than before, none of them new") : stayed.joinIntoString (", ");
}

/** Threads of this process once a processor has come and gone, to count others from: the
    framework starts its timer thread with the first timer and keeps it, and a processor's
    own threads leave on their own, a moment after it has gone (seconds on a busy machine). A
    thread carries its starter's name until it has run long enough to name itself: one still
    called as this process is not counted until it has. */
inline ThreadNames threadsAtRest()
{
    const auto earlier = threadsNow();
    const auto processName = earlier.at ((int) getpid());
    std::make_unique<ChopZarnProcessor>().reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    pollUntil ([&]
    {
        for (const auto& [id, name] : threadsNow())
            if (earlier.count (id) == 0 && (name.startsWith ("Pelloran") || name == processName))
                return false;
        return true;
    }, threadsLeaveWithinMs);
    return threadsNow();
}

/** Runs the message loop in short slices and, after each, looks whether the process has
    another number of threads than when this was made. */
struct ThreadCountWatch
{
    const int before = threadCount();
    int ticks = 0;
    int changed = 0; // slices after which the count was another

    void dispatchFor (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            ++ticks;
            changed += threadCount() != before ? 1 : 0;
        }
    }
};

/** Upward zero crossings of channel 0 in [from, to), as a frequency at sampleRate. */
inline double frequencyOf (const juce::AudioBuffer<float>& buffer, int from, int to, double sampleRate)
{
    const float* x = buffer.getReadPointer (0);
    int first = -1, last = -1, crossings = 0;
    for (int i = juce::jmax (1, from); i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * sampleRate / (last - first);
}

/** Index one past the last sample of channel 0 with an absolute value above threshold; 0 if none. */
inline int soundingEnd (const juce::AudioBuffer<float>& buffer, float threshold = 1.0e-6f)
{
    for (int i = buffer.getNumSamples(); --i >= 0;)
        if (std::abs (buffer.getSample (0, i)) > threshold)
            return i + 1;
    return 0;
}

/** Encodes wav into mp3 with the command-line encoder the set-up script installs (the
    framework has no MP3 writer). Empty on success, else what went wrong. */
inline juce::String encodeMp3 (const juce::File& wav, const juce::File& mp3, int kbps)
{
    juce::ChildProcess encoder;
    if (! encoder.start (juce::StringArray { "lame", "--quiet", "-b", juce::String (kbps), wav.getFullPathName(),
                                             mp3.getFullPathName() }))
        return "lame is missing: run scripts/setup.sh";
    if (! encoder.waitForProcessToFinish (30000) || encoder.getExitCode() != 0 || ! mp3.existsAsFile())
        return "lame failed on " + wav.getFileName();
    return {};
}

} // namespace testutil
