#include "FiniteParameters.h"

#include <cmath>

juce::NormalisableRange<float> finiteRange (const juce::NormalisableRange<float>& inner, float defaultValue)
{
    // The functions ignore the start and end they are handed: a slider's copy of this range
    // passes its own, which are the same. They run on the audio thread too, where a host sets
    // values, so they only compute: the copies of inner are made here, once.
    const float defaultProportion = inner.convertTo0to1 (defaultValue);
    juce::NormalisableRange<float> range (
        inner.start, inner.end,
        [inner, defaultValue] (float, float, float proportion)
        { return std::isnan (proportion) ? defaultValue : inner.convertFrom0to1 (proportion); },
        [inner, defaultProportion] (float, float, float v)
        { return std::isnan (v) ? defaultProportion : inner.convertTo0to1 (v); },
        [inner, defaultValue] (float, float, float v)
        { return std::isnan (v) ? defaultValue : inner.snapToLegalValue (v); });
    // Kept for the controls: a slider steps by the interval and reads its skew from here.
    range.interval = inner.interval;
    range.skew = inner.skew;
    range.symmetricSkew = inner.symmetricSkew;
    return range;
}

FiniteChoiceParameter::FiniteChoiceParameter (const juce::ParameterID& id, const juce::String& name,
                                              const juce::StringArray& choices, int defaultIndex)
    : juce::AudioParameterChoice (id, name, choices, defaultIndex),
      range (finiteRange (juce::AudioParameterChoice::getNormalisableRange(), (float) defaultIndex))
{
}

FiniteSwitchParameter::FiniteSwitchParameter (const juce::ParameterID& id, const juce::String& name, bool defaultOn)
    : juce::RangedAudioParameter (id, name),
      defaultValue (defaultOn ? 1.0f : 0.0f),
      range (finiteRange ({ 0.0f, 1.0f, 1.0f }, defaultValue)),
      value (defaultValue)
{
}

float FiniteSwitchParameter::getValue() const { return value.load(); }
void FiniteSwitchParameter::setValue (float newValue) { value.store (convertFrom0to1 (newValue)); }
float FiniteSwitchParameter::getDefaultValue() const { return defaultValue; }
int FiniteSwitchParameter::getNumSteps() const { return 2; }
bool FiniteSwitchParameter::isDiscrete() const { return true; }
bool FiniteSwitchParameter::isBoolean() const { return true; }

juce::String FiniteSwitchParameter::getText (float normalisedValue, int) const
{
    return convertFrom0to1 (normalisedValue) >= 0.5f ? TRANS ("On") : TRANS ("Off");
}

float FiniteSwitchParameter::getValueForText (const juce::String& text) const
{
    const auto lower = text.toLowerCase();
    for (const char* on : { "on", "yes", "true" })
        if (lower == TRANS (on))
            return 1.0f;
    for (const char* off : { "off", "no", "false" })
        if (lower == TRANS (off))
            return 0.0f;
    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}
