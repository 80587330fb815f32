#pragma once

#include "ScopedDefaultLookAndFeel.h"
#include "ZarnLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class ChopZarnProcessor;

/** The plug-in's editor window. */
class ChopZarnEditor : public juce::AudioProcessorEditor
{
public:
    explicit ChopZarnEditor (ChopZarnProcessor& processor);
    ~ChopZarnEditor() override;

    void paint (juce::Graphics& g) override;

private:
    ChopZarnProcessor& processor;
    ZarnLookAndFeel lookAndFeel;
    ScopedDefaultLookAndFeel defaultLookAndFeel { lookAndFeel };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopZarnEditor)
};
