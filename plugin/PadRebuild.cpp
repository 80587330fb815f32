#include "ChopZarnProcessor.h"
#include "BufferUtils.h"
#include "ChopRender.h"
#include "ParameterIds.h"

#include <exception>
#include <system_error>
#include <thread>

#if JUCE_LINUX
 #include <sched.h>
#endif

// The sixteen pads: one finished chop per chosen slice, rendered on the message
// thread and handed to the audio thread in a bank. Each chop is independent of the
// others, so they are rendered side by side on the cores this process may use and
// joined before anything is published; the result is the same as one after another.

namespace
{
/** Cores this process may run on: honours taskset and container CPU sets. */
int usableCores()
{
#if JUCE_LINUX
    cpu_set_t set;
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return juce::jmax (1, CPU_COUNT (&set));
#endif
    return juce::jmax (1, (int) std::thread::hardware_concurrency());
}

/** Calls work (i) for every i in 0 .. count - 1, on the calling thread and on up to one
    helper thread per further usable core. Returns after every call has ended and then
    rethrows the first failure, if any. */
template <typename Work>
void forEachInParallel (int count, Work&& work)
{
    std::vector<std::exception_ptr> failures ((size_t) juce::jmax (0, count));
    std::atomic<int> next { 0 };
    auto drain = [&]
    {
        for (int i = next.fetch_add (1); i < count; i = next.fetch_add (1))
        {
            try { work (i); }
            catch (...) { failures[(size_t) i] = std::current_exception(); }
        }
    };

    std::vector<std::thread> helpers;
    const int wanted = juce::jmin (count, usableCores()) - 1;
    for (int t = 0; t < wanted; ++t)
    {
        try { helpers.emplace_back (drain); }
        catch (const std::system_error&) { break; } // fewer helpers; the caller still drains
    }
    drain();
    for (auto& helper : helpers)
        helper.join();

    for (auto& failure : failures)
        if (failure != nullptr)
            std::rethrow_exception (failure);
}
} // namespace

chop::ChopSettings ChopZarnProcessor::currentSettings() const
{
    chop::ChopSettings s;
    s.semitones = parameterValue (ids::pitch);
    s.lengthMs = parameterValue (ids::length);
    s.tight = parameterValue (ids::tight);
    s.hpfHz = parameterValue (ids::hpf);
    s.drive = parameterValue (ids::drive);
    s.room = parameterValue (ids::room);
    s.reverse = parameterValue (ids::reverse) > 0.5f;
    s.keepTime = (int) parameterValue (ids::pitchMode) == 0;
    s.scale = (chop::Scale) juce::jlimit (0, 4, (int) parameterValue (ids::scale));

    const int keyChoice = (int) parameterValue (ids::key);
    if (keyChoice != 0)
    {
        s.key = keyChoice - 2; // "OFF" gives -1: no snapping
        return s;
    }

    // "AUTO": the detected key, and the chosen scale's family in the detected mode.
    s.key = analysis.key;
    if (s.key >= 0 && s.scale != chop::Chromatic)
        s.scale = (chop::Scale) ((s.scale >= chop::Minor ? 2 : 0) + (analysis.minor ? 0 : 1));
    return s;
}

void ChopZarnProcessor::rebuildPads()
{
    const auto s0 = currentSettings();
    const int count = juce::jmin ((int) pads.size(), (int) analysis.slices.size());

    // Settings are read here, on the message thread, once per pad as a serial rebuild would.
    std::array<chop::ChopSettings, 16> settings;
    for (int i = 0; i < count; ++i)
        settings[(size_t) i] = currentSettings();

    std::array<juce::AudioBuffer<float>, 16> rendered;
    std::array<std::vector<float>, 16> peaks;
    const BufferPtr vocal = source;
    forEachInParallel (count, [&] (int i)
    {
        const auto index = (size_t) i;
        rendered[index] = vocal != nullptr
                              ? chop::renderChop (*vocal, sourceRate, analysis.slices[index], settings[index], 0.0f)
                              : juce::AudioBuffer<float> (2, 0);
        peaks[index] = chop::peaksOf (rendered[index], 48);
    });

    for (int i = 0; i < (int) pads.size(); ++i)
    {
        const auto index = (size_t) i;
        if (i >= count)
        {
            pads[index] = Pad();
            continue;
        }
        Pad pad;
        pad.slice = analysis.slices[index];
        pad.note = pad.slice.midiNote >= 0
                       ? pad.slice.midiNote + chop::snapSemisToScale (pad.slice.midiNote, s0.semitones, s0.key, s0.scale)
                       : -1.0f;
        pad.peaks = std::move (peaks[index]);
        pad.valid = rendered[index].getNumSamples() > 0;
        pad.audio = std::make_shared<const juce::AudioBuffer<float>> (std::move (rendered[index]));
        pads[index] = std::move (pad);
    }

    publishBank();
}

juce::AudioBuffer<float> ChopZarnProcessor::renderPadNow (int pad, float semitones) const
{
    if (source == nullptr || pad < 0 || pad >= (int) analysis.slices.size())
        return juce::AudioBuffer<float> (2, 0);
    return chop::renderChop (*source, sourceRate, analysis.slices[(size_t) pad], currentSettings(), semitones);
}

int ChopZarnProcessor::getNumValidPads() const
{
    int valid = 0;
    for (const auto& pad : pads)
        valid += pad.valid ? 1 : 0;
    return valid;
}
