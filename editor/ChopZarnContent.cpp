/*
 * Builds the plug-in's controls and keeps them in step with the processor. Knobs, menus and
 * toggles reach the parameters through attachments, while previews, exports and grid presets go
 * through direct calls in callbacks. News comes back two ways: a change message refreshes and
 * repaints everything, and a 30 Hz timer animates the moving parts and polls the preview state.
 * The refresh sets the buttons silently, so state read from the processor is not sent back to it
 * as a command.
 */
#include "ChopZarnContent.h"
#include "ChopZarnProcessor.h"
#include "Theme.h"

namespace
{
/** A chip's file list from one exported file: its path if the export left a file, else nothing,
    so that a failed export starts no drag. */
juce::StringArray existingFile (const juce::File& file)
{
    if (file.existsAsFile())
        return { file.getFullPathName() };
    return {};
}
} // namespace

ChopZarnContent::ChopZarnContent (ChopZarnProcessor& p)
    : processor (p),
      vocalStrip (p),
      loopStrip (p, 0),
      gateStrip (p, 1),
      loopChip ("LOOP WAV", [this] { return existingFile (processor.exportLoop()); }),
      midiChip ("PATTERN MIDI", [this] { return existingFile (processor.exportMidi()); }),
      kitChip ("ALL CHOPS", [this] { return processor.exportKit(); }),
      gateChip ("GATE WAV", [this] { return existingFile (processor.exportGate()); }),
      gateGrid (p),
      choosePreview ([this] (int mode) { processor.setPreview (mode); }),
      art (EditorArt::shared())
{
    // Every child draws through this instance, so it is set before any child is added.
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (vocalStrip);

    for (int i = 0; i < 16; ++i)
    {
        // The array owns the pad; adding it as a child only makes it visible and does not pass on
        // ownership.
        auto* pad = pads.add (new PadComponent (processor, i));
        pad->onHover = [this] (int index)
        {
            vocalStrip.highlight = index;
            vocalStrip.repaint();
        };
        addAndMakeVisible (pad);
    }

    // One knob's wiring and display. The scale turns the parameter's value into the number shown,
    // so a value of 0.25 with scale 100 reads "25 %".
    struct KnobRow
    {
        juce::Slider& knob;
        juce::Label& label;
        const char* caption;
        const char* parameterId;
        const char* suffix;
        double scale;
        int decimals;
    };
    const KnobRow knobs[] = {
        { pitchKnob, pitchLabel, "PITCH", "pitch", " st", 1.0, 0 },
        { lengthKnob, lengthLabel, "LENGTH", "length", " ms", 1.0, 0 },
        { tightKnob, tightLabel, "TIGHT", "tight", " %", 100.0, 0 },
        { hpfKnob, hpfLabel, "HPF", "hpf", " Hz", 1.0, 0 },
        { driveKnob, driveLabel, "DRIVE", "drive", " %", 100.0, 0 },
        { roomKnob, roomLabel, "ROOM", "room", " %", 100.0, 0 },
        { pumpKnob, pumpLabel, "PUMP", "pump", " %", 100.0, 0 },
        { bpmKnob, bpmLabel, "BPM", "bpm", " bpm", 1.0, 1 },
        { gateAtkKnob, gateAtkLabel, "ATK", "gateAtk", " ms", 1.0, 1 },
        { gateRelKnob, gateRelLabel, "REL", "gateRel", " ms", 1.0, 0 },
        { gateDepthKnob, gateDepthLabel, "DEPTH", "gateDepth", " %", 100.0, 0 },
        { brightKnob, brightLabel, "BRIGHT", "bright", " %", 100.0, 0 },
        { masterKnob, masterLabel, "OUT", "master", " dB", 1.0, 1 },
    };
    for (const auto& k : knobs)
        setupKnob (k.knob, k.label, k.caption, k.parameterId);
    // After the attachments, so that the first text shown is already in these units.
    for (const auto& k : knobs)
        setUnits (k.knob, k.suffix, k.scale, k.decimals);

    setupMenu (keyBox, "key");
    setupMenu (scaleBox, "scale");
    setupMenu (pitchModeBox, "pitchMode");
    setupMenu (patternBox, "pattern");
    setupMenu (gateSrcBox, "gateSrc");

    addAndMakeVisible (reverseToggle);
    buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.apvts, "reverse", reverseToggle));
    addAndMakeVisible (syncToggle);
    buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.apvts, "sync", syncToggle));

    addAndMakeVisible (loopStrip);
    addAndMakeVisible (gateStrip);
    addAndMakeVisible (loopPlay);
    addAndMakeVisible (gatePlay);
    // The button flips its own state before onClick runs, which is why previewToggled reads the
    // state as the new one.
    loopPlay.setClickingTogglesState (true);
    gatePlay.setClickingTogglesState (true);

    // At most one preview runs: lighting one PLAY switches the preview over in a single call,
    // so the sound never stops in between.
    loopPlay.onClick = [this] { previewToggled (loopPlay, gatePlay, 0); };
    gatePlay.onClick = [this] { previewToggled (gatePlay, loopPlay, 1); };

    loopChip.primary = true;
    gateChip.primary = true;
    addAndMakeVisible (loopChip);
    addAndMakeVisible (midiChip);
    addAndMakeVisible (kitChip);
    addAndMakeVisible (gateChip);

    addAndMakeVisible (gateGrid);

    const std::pair<juce::TextButton*, chop::GatePreset> presets[] = {
        { &fiveCountButton, chop::FiveCount },   { &eighthsButton, chop::Eighths },
        { &sixteenthsButton, chop::Sixteenths }, { &offbeatButton, chop::Offbeat },
        { &stutterButton, chop::Stutter },
    };
    for (const auto& [button, preset] : presets)
    {
        // The init-capture copies the preset into the callback, since the loop's structured
        // binding is gone by the time of a click and C++17 lambdas cannot capture one directly.
        button->onClick = [this, preset = preset]
        {
            processor.setGatePreset (preset);
            gateGrid.repaint();
        };
        addAndMakeVisible (button);
    }

    // Registered only once the children exist, because the callback touches the PLAY buttons and
    // the MIDI chip.
    processor.addChangeListener (this);
    startTimerHz (30);
    setSize (960, 732);
    // A preview may already be running when the interface opens, so the PLAY buttons take their
    // state from the processor at once.
    refreshFromProcessor();
}

ChopZarnContent::~ChopZarnContent()
{
    // The processor can outlive this component, so it must not keep a pointer to it. The look and
    // feel is detached because that member is destroyed before the Component base.
    processor.removeChangeListener (this);
    setLookAndFeel (nullptr);
}

void ChopZarnContent::setupKnob (juce::Slider& slider, juce::Label& label, const juce::String& caption,
                                 const juce::String& parameterId)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 62, 14);
    addAndMakeVisible (slider);
    // The attachment sets the slider's range and value, and installs its own text functions, so
    // setUnits has to run after this. The attachment vectors are declared after the controls and
    // are therefore destroyed before them.
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.apvts, parameterId, slider));

    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (theme::mono (9.5f).withExtraKerningFactor (0.18f));
    label.setColour (juce::Label::textColourId, theme::ink20);
    addAndMakeVisible (label);
}

// Replaces the text conversion in both directions with the same scale, so that a shown value can
// be typed back in. The parameter itself stays unscaled.
void ChopZarnContent::setUnits (juce::Slider& slider, const juce::String& suffix, double scale, int decimals)
{
    slider.textFromValueFunction = [suffix, scale, decimals] (double value)
    {
        return juce::String (value * scale, decimals) + suffix;
    };
    // Units and letters the user types are dropped, never read: "2k Hz" is 2, not 2000.
    slider.valueFromTextFunction = [scale] (const juce::String& text)
    {
        // With scale 100, "50 %" becomes 50 and then 0.5. Text without digits reads as 0.
        return text.retainCharacters ("0123456789.-").getDoubleValue() / scale;
    };
    slider.updateText();
}

void ChopZarnContent::setupMenu (juce::ComboBox& box, const juce::String& parameterId)
{
    // Item ids start at 1 because a ComboBox uses 0 for no selection. The items must be in place
    // before the attachment below, which selects the current one as it is made. A parameter that
    // is not a choice leaves the list empty.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (parameterId)))
        box.addItemList (choice->choices, 1);

    addAndMakeVisible (box);
    comboAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.apvts, parameterId, box));
}

// Makes one choosePreview call per click. A button now lit passes its own mode and silently
// darkens the other; a button now dark passes -1, the value for no preview.
void ChopZarnContent::previewToggled (juce::TextButton& clicked, juce::TextButton& other, int mode)
{
    if (clicked.getToggleState())
    {
        other.setToggleState (false, juce::dontSendNotification);
        choosePreview (mode);
    }
    else
    {
        choosePreview (-1);
    }
}

// Repaints the whole content as well, since the painted header shows the tempo, which is not a
// child component.
void ChopZarnContent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshFromProcessor();
    repaint();
}

void ChopZarnContent::timerCallback()
{
    for (auto* pad : pads)
    {
        if (pad->flash > 0.0f)
        {
            // Clamping at exactly 0 ends the repaints: a flash of 1 takes 9 ticks, about 0.3 s,
            // and the last repaint draws the pad without it.
            pad->flash = juce::jmax (pad->flash - 0.12f, 0.0f);
            pad->repaint();
        }
    }

    if (processor.previewMode.load() >= 0)
    {
        loopStrip.repaint();
        gateStrip.repaint();
    }

    // The job pointer is checked first because there may be none; the strip is repainted only
    // while the job is unfinished.
    if (processor.job != nullptr && ! processor.job->finished.load())
        vocalStrip.repaint();

    // The buttons and the chip caption are only polled: twice a second is soon enough.
    const int old = ticks;
    ticks = old + 1;
    // The counter runs from 0 to 14, so every 15th call refreshes.
    if (old >= 14)
    {
        ticks = 0;
        refreshFromProcessor();
    }
}

// Runs from the constructor, the change message and the timer. The mode is read once so that both
// buttons follow the same value; -1 leaves both dark.
void ChopZarnContent::refreshFromProcessor()
{
    // Without notification: following the processor must never call back into setPreview.
    const int mode = processor.previewMode.load();
    loopPlay.setToggleState (mode == 0, juce::dontSendNotification);
    gatePlay.setToggleState (mode == 1, juce::dontSendNotification);

    const juce::String caption = processor.isPatternPitched() ? "MIDI (RHYTHM)" : "PATTERN MIDI";
    // Compared first so that the regular polling repaints the chip only when its caption changes.
    if (caption != midiChip.label)
    {
        midiChip.label = caption;
        midiChip.repaint();
    }
}
