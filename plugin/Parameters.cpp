#include "ChopZarnProcessor.h"
#include "FiniteParameters.h"
#include "ParameterIds.h"
#include "StateBytes.h"

#include <optional>

namespace
{
using Range = juce::NormalisableRange<float>;

// Every parameter maps NaN to its default and an infinity to an end of its range
// (FiniteParameters.h), whoever sets it.
std::unique_ptr<juce::AudioParameterFloat> floatParam (const juce::String& id, const juce::String& name,
                                                       float start, float end, float interval,
                                                       float skew, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        finiteRange (Range (start, end, interval, skew), defaultValue),
                                                        defaultValue);
}

std::unique_ptr<FiniteChoiceParameter> choiceParam (const juce::String& id, const juce::String& name,
                                                    const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<FiniteChoiceParameter> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

std::unique_ptr<FiniteSwitchParameter> switchParam (const juce::String& id, const juce::String& name, bool defaultOn)
{
    return std::make_unique<FiniteSwitchParameter> (juce::ParameterID { id, 1 }, name, defaultOn);
}

// A grid mask as a restore takes it: of the number, the sixteen steps count. Anything but a
// number goes through the framework's conversion to int, as it always has: a numeric text
// opens its steps, any other text none. Only a double that no int can hold is refused.
std::optional<int> gridMaskFrom (const juce::var& value)
{
    if (value.isDouble())
    {
        const double v = value;
        if (std::isfinite (v) && std::abs (v) < 2147483648.0)
            return (int) v & 0xffff;
        return std::nullopt;
    }
    if (value.isInt64())
        return (int) ((juce::int64) value & 0xffff);
    return (int) value & 0xffff;
}

// A parameter's saved value as a restore takes it: a number within the range, or NaN or an
// infinity, which the parameter maps as it maps a host's (FiniteParameters.h). Any other
// value outside the range, or anything but a number, is refused.
std::optional<float> parameterValueFrom (const juce::var& value, const juce::RangedAudioParameter& parameter)
{
    if (! (value.isDouble() || value.isInt() || value.isInt64()))
        return std::nullopt;
    const double v = value;
    if (! std::isfinite (v))
        return parameter.convertFrom0to1 (parameter.convertTo0to1 ((float) v));
    const auto& range = parameter.getNormalisableRange();
    if (v < range.start || v > range.end)
        return std::nullopt;
    return (float) v;
}

juce::ValueTree paramChild (const juce::String& id, float value)
{
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", id, nullptr);
    child.setProperty ("value", value, nullptr);
    return child;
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
                switchParam (ids::reverse, "Reverse", false),
                choiceParam (ids::pitchMode, "Pitch Mode", { "KEEP TIME", "VARISPEED" }, 0),
                choiceParam (ids::pattern, "Pattern", patternNames, 1),
                floatParam (ids::bpm, "BPM", 100.0f, 170.0f, 0.5f, 1.0f, 135.0f),
                switchParam (ids::sync, "Sync", true),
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

juce::ValueTree ChopZarnProcessor::restorableState (const juce::ValueTree& parsed) const
{
    // Only what this plug-in writes comes back, so nothing else in a damaged or foreign
    // state can reach a parameter: the framework binds a parameter to any child carrying
    // its id, whatever the child's type. Order is kept, so a restored state saves as it came.
    juce::ValueTree tree (apvts.state.getType());
    for (int i = 0; i < parsed.getNumProperties(); ++i)
    {
        const auto name = parsed.getPropertyName (i);
        const auto& value = parsed.getProperty (name);
        if (name.toString() == "vocalPath" && value.isString())
            tree.setProperty (name, value, nullptr);
        else if (name.toString() == "gateSteps")
            if (const auto mask = gridMaskFrom (value))
                tree.setProperty (name, *mask, nullptr);
    }

    for (const auto& child : parsed)
    {
        const auto& id = child.getProperty ("id");
        if (! child.hasType ("PARAM") || ! id.isString() || tree.getChildWithProperty ("id", id).isValid())
            continue;
        auto* parameter = apvts.getParameter (id.toString());
        if (parameter == nullptr)
            continue;
        // A value that is damaged keeps the parameter where it is.
        const float value = parameterValueFrom (child.getProperty ("value"), *parameter)
                                .value_or (parameterValue (id.toString()));
        tree.appendChild (paramChild (id.toString(), value), nullptr);
    }

    // A parameter the state lacks keeps its value, written out: otherwise the framework adds
    // an empty child that saves differently once the parameter moves.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! tree.getChildWithProperty ("id", ranged->paramID).isValid())
                tree.appendChild (paramChild (ranged->paramID, parameterValue (ranged->paramID)), nullptr);
    return tree;
}

void ChopZarnProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto parsed = readSavedTree (data, (size_t) sizeInBytes);
    if (! parsed.isValid() || parsed.getType() != apvts.state.getType())
        return;
    auto tree = restorableState (parsed);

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

    // Whether the file is still there is for the decode worker to find out: on a network drive
    // that has gone, even that question can hold the message thread for minutes.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    loadVocalIfThere (juce::File (path), false);
}
