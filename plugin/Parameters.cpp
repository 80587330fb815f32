#include "ChopZarnProcessor.h"
#include "ParameterIds.h"

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

namespace
{
using Range = juce::NormalisableRange<float>;

std::unique_ptr<juce::AudioParameterFloat> floatParam (const juce::String& id, const juce::String& name,
                                                       float start, float end, float interval,
                                                       float skew, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        Range (start, end, interval, skew), defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam (const juce::String& id, const juce::String& name,
                                                         const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> boolParam (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

// Only a regular file can be a vocal: a restored path must not open a pipe or a device.
bool isRegularFile (const juce::File& file)
{
#if JUCE_LINUX || JUCE_MAC
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#else
    return file.existsAsFile();
#endif
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ChopZarnProcessor::createLayout()
{
    juce::StringArray patternNames;
    for (const auto& p : chop::builtInPatterns())
        patternNames.add (p.name);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParam (ids::pitch, "Pitch", -12.0f, 12.0f, 1.0f, 1.0f, 5.0f),
                floatParam (ids::length, "Length", 60.0f, 500.0f, 1.0f, 1.0f, 220.0f),
                floatParam (ids::tight, "Tight", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f),
                floatParam (ids::hpf, "HPF", 40.0f, 800.0f, 1.0f, 0.5f, 250.0f),
                floatParam (ids::drive, "Drive", 0.0f, 1.0f, 0.01f, 1.0f, 0.3f),
                floatParam (ids::room, "Room", 0.0f, 1.0f, 0.01f, 1.0f, 0.15f),
                choiceParam (ids::key, "Key", { "AUTO", "OFF", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0),
                choiceParam (ids::scale, "Scale", { "MINOR PENTA", "MAJOR PENTA", "MINOR", "MAJOR", "CHROMATIC" }, 0),
                boolParam (ids::reverse, "Reverse", false),
                choiceParam (ids::pitchMode, "Pitch Mode", { "KEEP TIME", "VARISPEED" }, 0),
                choiceParam (ids::pattern, "Pattern", patternNames, 1),
                floatParam (ids::bpm, "BPM", 100.0f, 170.0f, 0.5f, 1.0f, 135.0f),
                boolParam (ids::sync, "Sync", true),
                floatParam (ids::pump, "Pump", 0.0f, 1.0f, 0.01f, 1.0f, 0.4f),
                choiceParam (ids::gateSrc, "Gate Source", { "VOCAL HOLD", "SYNTH STAB", "WHOLE VOCAL" }, 0),
                floatParam (ids::gateAtk, "Gate Attack", 0.5f, 40.0f, 0.1f, 0.5f, 3.0f),
                floatParam (ids::gateRel, "Gate Release", 5.0f, 300.0f, 1.0f, 0.5f, 45.0f),
                floatParam (ids::gateDepth, "Gate Depth", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f),
                floatParam (ids::bright, "Bright", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f),
                floatParam (ids::master, "Master", -24.0f, 6.0f, 0.1f, 1.0f, 0.0f));
    return layout;
}

float ChopZarnProcessor::gainFromDb (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB, -100.0f);
}

void ChopZarnProcessor::parameterChanged (const juce::String& id, float value)
{
    // Any thread, the audio thread included: compare and exchange, nothing else.
    if (id == ids::master)
    {
        masterTarget.exchange (gainFromDb (value));
        return;
    }
    if (id == ids::pattern || id == ids::bpm || id == ids::sync || id == ids::pump)
    {
        dirtyLoop.exchange (true);
        dirtyGate.exchange (true);
    }
    else if (id == ids::gateSrc || id == ids::gateAtk || id == ids::gateRel || id == ids::gateDepth || id == ids::bright)
    {
        dirtyGate.exchange (true);
    }
    else
    {
        dirtyPads.exchange (true);
    }
}

void ChopZarnProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        // loadVocal writes "vocalPath" into the same tree on the message thread.
        const juce::ScopedLock sl (pendingLock);
        state = apvts.copyState();
    }
    juce::MemoryOutputStream out (destData, false);
    state.writeToStream (out);
}

void ChopZarnProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's parser trusts the sizes it reads, so foreign bytes never reach it:
    // a saved tree begins with its type name and a terminating zero.
    const juce::String type = apvts.state.getType().toString();
    const auto typeLength = (size_t) type.getNumBytesAsUTF8();
    if (data == nullptr || sizeInBytes <= 0 || (size_t) sizeInBytes <= typeLength
        || std::memcmp (data, type.toRawUTF8(), typeLength + 1) != 0)
        return;

    auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);
    if (! tree.isValid() || tree.getType() != apvts.state.getType())
        return;

    // A value that is not finite would poison the parameter: keep the current one instead.
    for (auto child : tree)
    {
        if (! child.hasType ("PARAM"))
            continue;
        const auto value = child.getProperty ("value");
        const double v = value;
        if (value.isVoid() || std::isfinite (v))
            continue;
        if (auto* current = apvts.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", current->load(), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }

    // Read while the tree is still ours alone: once installed, the message thread may
    // write "vocalPath" into it. A tree without a grid means the first preset, so the
    // grid shown always matches what the next save stores.
    const int mask = tree.hasProperty ("gateSteps")
                         ? (int) tree.getProperty ("gateSteps", 0) & 0xffff
                         : chop::stepsToMask (chop::gatePreset (chop::FiveCount));
    const juce::String path = tree.getProperty ("vocalPath", juce::String()).toString();

    {
        const juce::ScopedLock sl (pendingLock); // see getStateInformation
        apvts.replaceState (tree);
    }
    masterTarget.exchange (gainFromDb (parameterValue (ids::master)));

    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    {
        const juce::ScopedLock sl (pendingLock);
        pendingSteps = onMessageThread ? -1 : mask;
        if (path.isNotEmpty())
            pendingPath = path;
    }
    if (onMessageThread)
        applyRestoredSteps (mask);
    if (path.isNotEmpty() || ! onMessageThread)
        triggerAsyncUpdate();
}

void ChopZarnProcessor::applyRestoredSteps (int mask)
{
    gateSteps = chop::maskToSteps (mask);
    dirtyGate.exchange (true);
}

void ChopZarnProcessor::handleAsyncUpdate()
{
    juce::String path;
    int steps = -1;
    {
        const juce::ScopedLock sl (pendingLock);
        std::swap (path, pendingPath);
        std::swap (steps, pendingSteps);
    }
    if (steps >= 0)
        applyRestoredSteps (steps);

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    const juce::File file (path);
    if (isRegularFile (file))
        loadVocal (file);
}
