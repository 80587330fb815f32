#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

// A host, its automation or a damaged session may hand any parameter NaN or an infinity.
// NaN means the parameter's default, +infinity the top of its range, -infinity the bottom,
// wherever the value is read: by the host, by the processor and by the editor's controls.

namespace
{

float nanWithPayload (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

struct NonFinite
{
    const char* name;
    float value;
};

// Ends with the NaNs, so that a parameter taken through the whole table is back at its default.
const NonFinite nonFiniteValues[] = {
    { "+inf", std::numeric_limits<float>::infinity() },
    { "-inf", -std::numeric_limits<float>::infinity() },
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "NaN 0x7fc12345", nanWithPayload (0x7fc12345) }, // rounds to no particular int
};

/** The two ways a value reaches a parameter: as the framework notifies, and as a plug-in
    wrapper may do it, storing the host's value and then telling the listeners that value. */
enum class Route { notifyingHost, storeThenNotify };
const std::pair<Route, const char*> routes[] = {
    { Route::notifyingHost, "setValueNotifyingHost" },
    { Route::storeThenNotify, "setValue, then the listeners" },
};

void setThrough (Route route, juce::RangedAudioParameter& param, float value)
{
    if (route == Route::notifyingHost)
    {
        param.setValueNotifyingHost (value);
        return;
    }
    static_cast<juce::AudioProcessorParameter&> (param).setValue (value);
    param.sendValueChangedMessageToListeners (value);
}

std::vector<juce::RangedAudioParameter*> parametersOf (ChopZarnProcessor& p)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            result.push_back (ranged);
    return result;
}

/** Every parameter's value in its own units, taken from a processor nobody has touched. */
std::map<juce::String, float> defaultsOf (ChopZarnProcessor& untouched)
{
    std::map<juce::String, float> defaults;
    for (auto* param : parametersOf (untouched))
        defaults[param->paramID] = untouched.parameterValue (param->paramID);
    return defaults;
}

/** What a parameter set to value holds, in its own units. */
float expectedAfter (const juce::RangedAudioParameter& param, float defaultValue, float value)
{
    if (std::isnan (value))
        return defaultValue;
    const auto& range = param.getNormalisableRange();
    return value > 0 ? range.end : range.start;
}

/** A finite normalised value away from what value should give, so that a change is seen. */
float awayFrom (const juce::RangedAudioParameter& param, float value)
{
    if (std::isnan (value))
        return param.getDefaultValue() < 0.5f ? 1.0f : 0.0f;
    return value > 0 ? 0.0f : 1.0f;
}

TEST (NonFiniteValues, BecomeTheDefaultOrARangeEndForHostProcessorAndEditor)
{
    ChopZarnProcessor p;
    const auto defaults = defaultsOf (p);
    const auto params = parametersOf (p);
    ASSERT_EQ (params.size(), 20u);
    for (const auto& [route, routeName] : routes)
        for (auto* param : params)
            for (const auto& [name, value] : nonFiniteValues)
            {
                SCOPED_TRACE (juce::String (routeName) + ", " + param->paramID + " = " + name);
                const float expected = expectedAfter (*param, defaults.at (param->paramID), value);
                param->setValueNotifyingHost (awayFrom (*param, value));
                ASSERT_NE (p.parameterValue (param->paramID), expected);

                setThrough (route, *param, value);
                const float normalised = param->getValue();
                EXPECT_TRUE (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f) << normalised;
                EXPECT_FLOAT_EQ (param->convertFrom0to1 (normalised), expected) << "as the host reads it back";
                EXPECT_FLOAT_EQ (p.parameterValue (param->paramID), expected) << "as the processor reads it";
                // An editor's control shows the value its listener was handed, converted.
                EXPECT_FLOAT_EQ (param->convertFrom0to1 (value), expected) << "as the editor shows it";
                EXPECT_TRUE (std::isfinite (p.masterTarget.load()));
            }
}

TEST (NonFiniteValues, NeverReachAnAttachedSlider)
{
    ChopZarnProcessor p;
    const auto defaults = defaultsOf (p);
    for (auto* param : parametersOf (p))
    {
        if (dynamic_cast<juce::AudioParameterFloat*> (param) == nullptr)
            continue;
        juce::Slider slider;
        const juce::AudioProcessorValueTreeState::SliderAttachment attachment (p.apvts, param->paramID, slider);
        for (const auto& [route, routeName] : routes)
            for (const auto& [name, value] : nonFiniteValues)
            {
                SCOPED_TRACE (juce::String (routeName) + ", " + param->paramID + " = " + name);
                param->setValueNotifyingHost (awayFrom (*param, value));
                setThrough (route, *param, value); // on the message thread: the slider follows at once
                EXPECT_FLOAT_EQ ((float) slider.getValue(), expectedAfter (*param, defaults.at (param->paramID), value));
                EXPECT_FALSE (slider.getTextFromValue (slider.getValue()).containsIgnoreCase ("nan"));
            }
    }
}

/** True when every sample is a finite number. */
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

TEST (NonFiniteValues, LeaveTheProcessorIdleWithValidPadsAndFiniteSound)
{
    testutil::TempFolder temp;
    ChopZarnProcessor p;
    p.prepareToPlay (44100.0, 512);
    const auto vocal = testutil::writeVocal (temp.file ("phrase.wav"), { 57, 60, 62, 64, 67, 69, 65, 62 }, 44100);
    ASSERT_TRUE (testutil::loadAndWait (p, vocal));
    ASSERT_TRUE (testutil::waitUntilIdle (p));

    // One vocal for the whole table: each parameter goes through every value in turn and ends
    // at its default, so the next one starts from the vocal's usual settings.
    for (auto* param : parametersOf (p))
        for (const auto& [name, value] : nonFiniteValues)
        {
            SCOPED_TRACE (param->paramID + " = " + name);
            param->setValueNotifyingHost (value);
            ASSERT_TRUE (testutil::waitUntilIdle (p)) << "the renders never settle";

            ASSERT_GT (p.getNumValidPads(), 0);
            for (const auto& pad : p.pads)
                if (pad.valid)
                {
                    ASSERT_NE (pad.audio, nullptr);
                    EXPECT_GT (pad.audio->getNumSamples(), 0);
                    EXPECT_TRUE (allFinite (*pad.audio));
                }

            const auto out = testutil::render (p, 4096, 512, { { 0, testutil::noteOn (1, 60, 127) } });
            EXPECT_TRUE (allFinite (out));
            EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.0f);
        }
}

} // namespace
