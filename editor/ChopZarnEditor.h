#pragma once

#include "ChopZarnContent.h"
#include "ScopedDefaultLookAndFeel.h"
#include "ZarnLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

class ChopZarnProcessor;

/** The plug-in's editor window: opens at the design size or smaller to fit the screen, resizes
    at the design's aspect ratio between 0.8 and 2 times it, and draws the content scaled. */
class ChopZarnEditor : public juce::AudioProcessorEditor
{
public:
    explicit ChopZarnEditor (ChopZarnProcessor& processor);
    ~ChopZarnEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The usable area of the primary display, or nothing without one; the window's first size
        follows from it. Asks juce::Desktop unless a test has put another function here. */
    static std::function<std::optional<juce::Rectangle<int>>()> primaryDisplayArea;

    static constexpr int designWidth = 960;
    static constexpr int designHeight = 732;

    ChopZarnContent& getContent() noexcept { return *content; }

private:
    ZarnLookAndFeel lookAndFeel;
    ScopedDefaultLookAndFeel defaultLookAndFeel { lookAndFeel };
    // Made once the look and feel is in place, and gone before it.
    std::unique_ptr<ChopZarnContent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopZarnEditor)
};
