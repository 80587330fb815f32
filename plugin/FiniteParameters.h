#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Parameters that never hold or show a value that is not a number. A host, its automation or
// a damaged session can hand a parameter NaN or an infinity; the framework's own conversions let
// NaN through, and a choice turns it into any index at all. Here NaN means the parameter's
// default, +infinity the top of its range and -infinity the bottom, in every conversion: the one
// that stores a value, the one the processor reads through and the one the editor's controls show.

/** inner as it is (start, end, interval, skew), except that NaN, normalised or not, stands for
    defaultValue. Infinities are clamped to the range's ends as any other value outside it. */
juce::NormalisableRange<float> finiteRange (const juce::NormalisableRange<float>& inner, float defaultValue);

/** A menu of choices whose index is always one of them. */
class FiniteChoiceParameter : public juce::AudioParameterChoice
{
public:
    FiniteChoiceParameter (const juce::ParameterID& id, const juce::String& name,
                           const juce::StringArray& choices, int defaultIndex);

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range;
};

/** An on/off switch, shown to a host as the framework's boolean parameter is ("On"/"Off", two
    steps), that stores 0 or 1 and nothing else. The framework's own one keeps whatever it is
    given, NaN included, and hands it back to the host. */
class FiniteSwitchParameter : public juce::RangedAudioParameter
{
public:
    FiniteSwitchParameter (const juce::ParameterID& id, const juce::String& name, bool defaultOn);

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    const float defaultValue;
    const juce::NormalisableRange<float> range;
    std::atomic<float> value;
};
