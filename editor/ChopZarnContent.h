#pragma once

#include "DragChip.h"
#include "EditorArt.h"
#include "GateGrid.h"
#include "PadComponent.h"
#include "ResultStrip.h"
#include "VocalStrip.h"
#include "ZarnLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class ChopZarnProcessor;

/** The whole user interface: one fixed design of 960 x 732 pixels that the editor window scales.
    Binds the knobs, menus and toggles to the parameters, wires the pads, strips, chips, grid and
    grid presets to the processor, and runs a 30 Hz timer that repaints only what moves.

    The children are public so that tests can reach them as a user would; only the content
    itself changes them. */
class ChopZarnContent : public juce::Component,
                        private juce::ChangeListener,
                        private juce::Timer
{
public:
    explicit ChopZarnContent (ChopZarnProcessor& processor);
    ~ChopZarnContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Reads the preview mode and the MIDI chip's caption back from the processor. */
    void refreshFromProcessor();

    // Public so tests can drive the message-thread callbacks directly.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    ZarnLookAndFeel lookAndFeel;
    ChopZarnProcessor& processor;

    VocalStrip vocalStrip;
    juce::OwnedArray<PadComponent> pads;

    juce::Slider pitchKnob, lengthKnob, tightKnob, hpfKnob, driveKnob, roomKnob, pumpKnob, bpmKnob,
                 gateAtkKnob, gateRelKnob, gateDepthKnob, brightKnob, masterKnob;
    juce::Label pitchLabel, lengthLabel, tightLabel, hpfLabel, driveLabel, roomLabel, pumpLabel, bpmLabel,
                gateAtkLabel, gateRelLabel, gateDepthLabel, brightLabel, masterLabel;

    juce::ComboBox keyBox { juce::String() }, scaleBox { juce::String() }, pitchModeBox { juce::String() },
                   patternBox { juce::String() }, gateSrcBox { juce::String() };
    juce::ToggleButton reverseToggle { "REVERSE" };
    juce::ToggleButton syncToggle { "SYNC" };

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;

    ResultStrip loopStrip;
    ResultStrip gateStrip;
    juce::TextButton loopPlay { "PLAY" };
    juce::TextButton gatePlay { "PLAY" };

    DragChip loopChip;
    DragChip midiChip;
    DragChip kitChip;
    DragChip gateChip;

    GateGrid gateGrid;
    juce::TextButton fiveCountButton { "BRAKKA 5" }, eighthsButton { "8THS" }, sixteenthsButton { "16THS" },
                     offbeatButton { "OFFBEAT" }, stutterButton { "STUTTER" };

    // Kept by resized for paint.
    juce::Rectangle<int> padsArea, chopPanel, loopPanel, gatePanel, headerArea;

    /** Where the PLAY toggles send their preview choice; the processor's setPreview unless a
        test puts itself in between to watch the calls. */
    std::function<void (int)> choosePreview;

private:
    void setupKnob (juce::Slider& slider, juce::Label& label, const juce::String& caption, const juce::String& parameterId);
    void setUnits (juce::Slider& slider, const juce::String& suffix, double scale, int decimals);
    void setupMenu (juce::ComboBox& box, const juce::String& parameterId);
    void previewToggled (juce::TextButton& clicked, juce::TextButton& other, int mode);
    void makeBackdrop (float scale);

    int ticks = 0;
    std::shared_ptr<const EditorArt> art;  // shared with every other editor; only read
    juce::Image backdrop;  // window colour, ripple and spray composed at backdropScale; remade on a change
    float backdropScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopZarnContent)
};
