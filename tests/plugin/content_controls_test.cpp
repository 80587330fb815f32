/*
 * Drives the editor's controls as a user and as a host would, and checks that the processor and
 * the controls agree afterwards. The tests build an EditorOnProcessor, act on one side and read
 * the other; posted updates need settle() in between, while synchronous notifications can be read
 * at once. The timer tests call timerCallback() by hand, so ticks are counted and not timed, and a
 * recorder lists the areas each tick asks to repaint. The last test checks that the loop, gate and
 * kit chips give out files only after a render.
 */
#include "ContentTestSupport.h"
#include "ExportTestSupport.h"
#include "editor/MouseGestures.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace
{
using contenttest::EditorOnProcessor;

// Runs the message loop for 20 ms so that posted clicks, change messages and parameter updates are
// handled before the next check. Without it a test would read the state from before the event.
void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

/** A click as the framework delivers it: posted, then handled by the message loop. */
void click (juce::Button& button)
{
    // triggerClick() only posts the click, so the button's state is unchanged until the loop has
    // run.
    button.triggerClick();
    settle();
}

TEST (ContentControls, EveryKnobMovesItsParameterAndFollowsTheHost)
{
    EditorOnProcessor e;
    auto& c = e.content();
    const std::pair<juce::Slider*, const char*> knobs[] = {
        { &c.pitchKnob, "pitch" },     { &c.lengthKnob, "length" },   { &c.tightKnob, "tight" },
        { &c.hpfKnob, "hpf" },         { &c.driveKnob, "drive" },     { &c.roomKnob, "room" },
        { &c.pumpKnob, "pump" },       { &c.bpmKnob, "bpm" },         { &c.gateAtkKnob, "gateAtk" },
        { &c.gateRelKnob, "gateRel" }, { &c.gateDepthKnob, "gateDepth" }, { &c.brightKnob, "bright" },
        { &c.masterKnob, "master" },
    };
    // Each knob is tested in both directions. The two target values differ, so the second check
    // can't pass on what the first one left behind.
    for (const auto& [knob, id] : knobs)
    {
        auto* param = e.processor.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << id;
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow) << id;
        EXPECT_TRUE (knob->isTextBoxEditable()) << id;

        // The user turns the knob to a quarter of its range.
        const auto range = param->getNormalisableRange();
        // Snapping gives a value the parameter can really hold. A stepped range would otherwise
        // round the quarter point and the comparison would fail for a reason unrelated to the
        // wiring.
        const float turned = range.snapToLegalValue (range.convertFrom0to1 (0.25f));
        // The synchronous notification reaches the slider's listeners before setValue() returns,
        // so the parameter is read with no settle().
        knob->setValue (turned, juce::sendNotificationSync);
        EXPECT_NEAR (e.processor.parameterValue (id), turned, 1.0e-4f) << id;

        // The host automates it to three quarters.
        const float automated = range.snapToLegalValue (range.convertFrom0to1 (0.75f));
        // setValueNotifyingHost() takes a normalised value from 0 to 1, so the real value is
        // converted back first.
        param->setValueNotifyingHost (range.convertTo0to1 (automated));
        settle();
        EXPECT_NEAR (knob->getValue(), automated, 1.0e-4) << id;
    }
}

TEST (ContentControls, EveryMenuAndToggleMovesItsParameterAndFollowsTheHost)
{
    EditorOnProcessor e;
    auto& c = e.content();
    const std::pair<juce::ComboBox*, const char*> menus[] = {
        { &c.keyBox, "key" }, { &c.scaleBox, "scale" }, { &c.pitchModeBox, "pitchMode" },
        { &c.patternBox, "pattern" }, { &c.gateSrcBox, "gateSrc" },
    };
    for (const auto& [box, id] : menus)
    {
        // The cast gives access to the list of choices, which must match the menu in number, order
        // and text. It yields null for a parameter of another kind, and the assertion then ends
        // the test.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (e.processor.apvts.getParameter (id));
        ASSERT_NE (choice, nullptr) << id;
        ASSERT_EQ (box->getNumItems(), choice->choices.size()) << id;
        for (int i = 0; i < box->getNumItems(); ++i)
            EXPECT_EQ (box->getItemText (i), choice->choices[i]) << id;

        // A choice parameter's value is its index, so with five entries the last one reads as 4.
        const int last = box->getNumItems() - 1;
        box->setSelectedItemIndex (last, juce::sendNotificationSync);
        EXPECT_EQ ((int) e.processor.parameterValue (id), last) << id;

        // Index 1 is the second entry. In a menu of three or more entries this is a real move away
        // from the last one.
        choice->setValueNotifyingHost (choice->convertTo0to1 (1.0f));
        settle();
        EXPECT_EQ (box->getSelectedItemIndex(), 1) << id;
    }

    const std::pair<juce::ToggleButton*, const char*> toggles[] = { { &c.reverseToggle, "reverse" }, { &c.syncToggle, "sync" } };
    for (const auto& [toggle, id] : toggles)
    {
        auto* param = e.processor.apvts.getParameter (id);
        // The target comes from the current state, so the test doesn't depend on the defaults. A
        // toggle that starts off is clicked on, the parameter reads 1, then the host sends 0 and
        // the toggle must be off again.
        const bool flipped = ! toggle->getToggleState();
        click (*toggle);
        EXPECT_EQ (e.processor.parameterValue (id) > 0.5f, flipped) << id;

        param->setValueNotifyingHost (flipped ? 0.0f : 1.0f);
        settle();
        EXPECT_EQ (toggle->getToggleState(), ! flipped) << id;
    }
}

/** The text box under a knob, where the user types. */
juce::Label& textBoxOf (juce::Slider& knob)
{
    // The slider keeps its text box as a child Label, so the first Label among the children is the
    // box.
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;
    // The function returns a reference and has no null to give back. Throwing makes the test that
    // asked fail.
    throw std::runtime_error ("knob without a text box");
}

TEST (ContentControls, KnobsShowAndReadTheirUnits)
{
    EditorOnProcessor e;
    auto& c = e.content();

    // These check the way from value to text: a stored fraction of 0.5 is shown as a percentage,
    // while dB, bpm and semitone values keep their own scale.
    EXPECT_EQ (c.tightKnob.getTextFromValue (0.5), "50 %");
    EXPECT_EQ (c.masterKnob.getTextFromValue (-6.0), "-6.0 dB");
    EXPECT_EQ (c.bpmKnob.getTextFromValue (135.0), "135.0 bpm");
    EXPECT_EQ (c.pitchKnob.getTextFromValue (5.0), "5 st");
    EXPECT_EQ (textBoxOf (c.tightKnob).getText(), "50 %") << "the first text shown is already in units";

    // One text typed into a knob's box, with the value the parameter must hold afterwards.
    struct Typed
    {
        juce::Slider* knob;
        const char* id;
        const char* text;
        float expected;
    };
    // The expected values are what remains after parsing and after the parameter's range has been
    // applied. For example "150" is read as 150 percent, so 1.5, and ends at 1.0.
    const Typed typed[] = {
        { &c.tightKnob, "tight", "45 %", 0.45f },
        { &c.hpfKnob, "hpf", "2k Hz", 40.0f },          // reads as 2, which the range lifts to 40
        { &c.driveKnob, "drive", "lots", 0.0f },         // no digits: 0
        { &c.gateDepthKnob, "gateDepth", "150", 1.0f },  // 1.5, held at the maximum
        { &c.pitchKnob, "pitch", "-12.5 st", -12.0f },
    };
    for (const auto& t : typed)
    {
        // Setting the label's text with a notification takes the same path as a finished edit: the
        // slider parses the text and passes the value on, all before setText() returns.
        textBoxOf (*t.knob).setText (t.text, juce::sendNotificationSync);
        EXPECT_NEAR (e.processor.parameterValue (t.id), t.expected, 1.0e-4f) << t.text;
    }

    // Parsing alone applies no range, which is why "2k Hz" gives 2 here but 40 in the table above,
    // and "150" gives 1.5 but 1.0.
    EXPECT_DOUBLE_EQ (c.tightKnob.getValueFromText ("45 %"), 0.45);
    EXPECT_DOUBLE_EQ (c.hpfKnob.getValueFromText ("2k Hz"), 2.0);
    EXPECT_DOUBLE_EQ (c.hpfKnob.getValueFromText ("no digits"), 0.0);
    EXPECT_DOUBLE_EQ (c.gateDepthKnob.getValueFromText ("150"), 1.5);
}

/** Watches the PLAY toggles' calls on their way to the processor. */
struct PreviewCalls
{
    // Replaces the content's choosePreview callback. The lambda keeps this object's address and a
    // reference to the content, so both must stay in place for as long as a toggle can be clicked.
    explicit PreviewCalls (ChopZarnContent& content)
    {
        content.choosePreview = [this, &content] (int mode)
        {
            // Recording comes first, then the call is passed on, so the processor's preview mode
            // changes too and can be checked next to the list of calls.
            calls.push_back (mode);
            content.processor.setPreview (mode);
        };
    }
    std::vector<int> calls;
};

// Mode 0 is the loop preview, 1 the gate preview and -1 none. The recorded list shows the order of
// the calls as well as the end state, which alone could not reveal an extra stop.
TEST (ContentControls, PlayTogglesSwitchThePreviewInOneCall)
{
    EditorOnProcessor e;
    auto& c = e.content();
    PreviewCalls preview (c);

    click (c.loopPlay);
    EXPECT_EQ (preview.calls, std::vector<int> ({ 0 }));
    EXPECT_EQ (e.processor.previewMode.load(), 0);
    EXPECT_TRUE (c.loopPlay.getToggleState());

    // The loop is still playing here. A stop before the switch would record 0, -1, 1 in place of
    // 0, 1.
    click (c.gatePlay);
    EXPECT_EQ (preview.calls, std::vector<int> ({ 0, 1 })) << "no stop in between";
    EXPECT_EQ (e.processor.previewMode.load(), 1);
    EXPECT_FALSE (c.loopPlay.getToggleState());
    EXPECT_TRUE (c.gatePlay.getToggleState());

    click (c.loopPlay);
    EXPECT_EQ (preview.calls, std::vector<int> ({ 0, 1, 0 }));
    EXPECT_FALSE (c.gatePlay.getToggleState());

    // Clicking the toggle that is already lit asks for -1, and both toggles end up off.
    click (c.loopPlay);
    EXPECT_EQ (preview.calls, std::vector<int> ({ 0, 1, 0, -1 }));
    EXPECT_EQ (e.processor.previewMode.load(), -1);
    EXPECT_FALSE (c.loopPlay.getToggleState() || c.gatePlay.getToggleState());
}

TEST (ContentControls, PlayTogglesFollowAPreviewTheProcessorStopped)
{
    EditorOnProcessor e;
    auto& c = e.content();
    PreviewCalls preview (c);

    // Stopped by a change message (a new vocal stops the preview and sends one).
    click (c.gatePlay);
    // This goes straight to the processor and past choosePreview, so it must not appear in the
    // recorded calls.
    e.processor.setPreview (-1);
    e.processor.sendChangeMessage();
    settle();
    EXPECT_FALSE (c.gatePlay.getToggleState());

    // Stopped with no message: the sync on the fifteenth tick catches it.
    click (c.loopPlay);
    e.processor.setPreview (-1);
    EXPECT_TRUE (c.loopPlay.getToggleState()) << "polled, not watched";
    int ticks = 0;
    // The cap of 30 ticks makes a sync that never comes fail the test instead of hanging it. How
    // many ticks are needed depends on where the content's count stands, up to 15.
    while (c.loopPlay.getToggleState() && ticks < 30)
    {
        c.timerCallback();
        ++ticks;
    }
    EXPECT_FALSE (c.loopPlay.getToggleState());
    EXPECT_LE (ticks, 15) << "within half a second";

    // And a preview the processor started lights its button.
    e.processor.setPreview (1);
    c.refreshFromProcessor();
    EXPECT_TRUE (c.gatePlay.getToggleState());

    // The two entries are the two clicks above. Were following to call back into the processor, a
    // toggle catching up could start or stop a preview by itself.
    EXPECT_EQ (preview.calls, std::vector<int> ({ 1, 0 })) << "following never calls setPreview";
}

TEST (ContentControls, MidiChipCaptionFollowsThePattern)
{
    EditorOnProcessor e;
    auto& c = e.content();
    auto* pattern = e.processor.apvts.getParameter ("pattern");
    const int count = (int) e.processor.patterns.size();

    std::set<juce::String> seen;
    for (int i = 0; i < count; ++i)
    {
        pattern->setValueNotifyingHost (pattern->convertTo0to1 ((float) i));
        // Fifteen ticks span a whole sync period, so one sync falls inside the loop wherever the
        // count stood before.
        for (int tick = 0; tick < 15; ++tick)
            c.timerCallback();
        EXPECT_EQ (c.midiChip.label, e.processor.isPatternPitched() ? "MIDI (RHYTHM)" : "PATTERN MIDI") << i;
        seen.insert (c.midiChip.label);
    }
    // Two different captions prove that both branches of the check above were reached. With
    // patterns of one kind only, the loop would pass without testing the other caption.
    EXPECT_EQ (seen.size(), 2u) << "the built-in patterns include pitched and unpitched ones";
}

TEST (ContentControls, PresetButtonShowsInTheGridAtOnce)
{
    EditorOnProcessor e;
    auto& c = e.content();
    auto& repaints = contenttest::recordRepaints (c);

    const std::pair<juce::TextButton*, chop::GatePreset> presets[] = {
        { &c.stutterButton, chop::Stutter },     { &c.eighthsButton, chop::Eighths },
        { &c.sixteenthsButton, chop::Sixteenths }, { &c.offbeatButton, chop::Offbeat },
        { &c.fiveCountButton, chop::FiveCount },
    };
    for (const auto& [button, preset] : presets)
    {
        // Emptied for each button, or the repaint from an earlier preset would satisfy the check
        // for this one.
        repaints.areas.clear();
        click (*button);
        EXPECT_EQ (e.processor.gateSteps, chop::gatePreset (preset)) << button->getButtonText();
        // The search wants the grid's exact bounds, so a repaint of some larger area around the
        // grid doesn't count.
        EXPECT_NE (std::find (repaints.areas.begin(), repaints.areas.end(), c.gateGrid.getBounds()), repaints.areas.end())
            << button->getButtonText();
    }
}

TEST (ContentControls, HoveringAPadHighlightsItsSlice)
{
    EditorOnProcessor e;
    auto& c = e.content();
    auto& pad = *c.pads[3];
    pad.mouseEnter (mouseAt (pad, { 20.0f, 20.0f }, { 20.0f, 20.0f }));
    // The highlight holds the hovered pad's index, and -1 once the mouse has left.
    EXPECT_EQ (c.vocalStrip.highlight, 3);
    pad.mouseExit (mouseAt (pad, { 20.0f, 20.0f }, { 120.0f, 20.0f }));
    EXPECT_EQ (c.vocalStrip.highlight, -1);
}

/** What one tick asked to repaint. */
std::vector<juce::Rectangle<int>> oneTick (ChopZarnContent& c, contenttest::RepaintRecorder& repaints)
{
    // Cleared before the tick so that only this tick's requests remain. The list is returned as a
    // copy and outlives the next clear.
    repaints.areas.clear();
    c.timerCallback();
    return repaints.areas;
}

TEST (ContentTimer, AClickedPadRepaintsOnNineTicksThenNoMore)
{
    EditorOnProcessor e;
    auto& c = e.content();
    fillPad (e.processor, 5, 60.0f, testutil::constant (0.5f, 4410));
    auto& repaints = contenttest::recordRepaints (c);
    // Recorded areas are compared in the content's coordinates, which is what getBounds() gives
    // for its direct child.
    const auto padArea = c.pads[5]->getBounds();

    auto& pad = *c.pads[5];
    pad.mouseDown (mouseAt (pad, { 30.0f, 30.0f }, { 30.0f, 30.0f }));
    pad.mouseUp (mouseAt (pad, { 30.0f, 30.0f }, { 30.0f, 30.0f }));
    ASSERT_EQ (pad.flash, 1.0f) << "a click lights the pad";
    std::vector<bool> repainted;
    // Fourteen ticks cover the nine with a repaint and five more that must stay quiet.
    for (int tick = 0; tick < 14; ++tick)
    {
        const auto areas = oneTick (c, repaints);
        repainted.push_back (std::find (areas.begin(), areas.end(), padArea) != areas.end());
        for (const auto& area : areas)
            EXPECT_EQ (area, padArea) << "tick " << tick << " repainted something else";
    }
    const std::vector<bool> expected = { true, true, true, true, true, true, true, true, true,
                                         false, false, false, false, false };
    // Comparing the whole sequence also catches a gap: nine repaints with a pause among them would
    // fail.
    EXPECT_EQ (repainted, expected);
    EXPECT_EQ (c.pads[5]->flash, 0.0f);
}

TEST (ContentTimer, WithNothingMovingATickRepaintsNothing)
{
    EditorOnProcessor e;
    auto& c = e.content();
    auto& repaints = contenttest::recordRepaints (c);
    // Forty-five ticks hold three sync periods of fifteen, so the ticks that sync with the
    // processor are shown to repaint nothing either when nothing has changed.
    for (int tick = 0; tick < 45; ++tick)
        EXPECT_TRUE (oneTick (c, repaints).empty()) << "tick " << tick;
}

TEST (ContentTimer, APreviewRepaintsTheTwoStripsAndAnAnalysisTheVocalStrip)
{
    EditorOnProcessor e;
    auto& c = e.content();
    auto& repaints = contenttest::recordRepaints (c);

    e.processor.setPreview (0);
    // The comparison is exact in number and order: the loop strip, then the gate strip, and
    // nothing else, even though only the loop is playing.
    EXPECT_EQ (oneTick (c, repaints), std::vector<juce::Rectangle<int>> ({ c.loopStrip.getBounds(), c.gateStrip.getBounds() }));
    e.processor.setPreview (-1);

    // A job that has not finished stands for an analysis in progress.
    e.processor.job = std::make_unique<ChopZarnProcessor::AnalysisJob> (testutil::constant (0.0f, 4096, 1), 44100.0);
    EXPECT_EQ (oneTick (c, repaints), std::vector<juce::Rectangle<int>> ({ c.vocalStrip.getBounds() }));
    // The job object is still there, so this shows that the repaints depend on the finished flag
    // and not on whether a job exists.
    e.processor.job->finished.store (true);
    EXPECT_TRUE (oneTick (c, repaints).empty());
    e.processor.job.reset();
}

TEST (ContentChips, ProvidersHandOverOnlyFilesThatExist)
{
    // Declared before the editor, so it is in place before anything is exported and is destroyed
    // after the editor.
    TemporaryHome home;
    EditorOnProcessor e;
    auto& c = e.content();

    // Nothing rendered: no file, so no drag.
    EXPECT_TRUE (c.loopChip.files().isEmpty());
    EXPECT_TRUE (c.gateChip.files().isEmpty());
    EXPECT_TRUE (c.kitChip.files().isEmpty());

    ASSERT_TRUE (contenttest::loadAndRender (e.processor, contenttest::vocalFile ("sung-male-9s.wav")));
    const auto loop = c.loopChip.files();
    const auto gate = c.gateChip.files();
    const auto midi = c.midiChip.files();
    const auto kit = c.kitChip.files();
    ASSERT_EQ (loop.size(), 1);
    ASSERT_EQ (gate.size(), 1);
    ASSERT_EQ (midi.size(), 1);
    // isAChildOf() compares paths and doesn't look at the disk. Only the kit's files are checked
    // for existence, in the loop below.
    EXPECT_TRUE (juce::File (loop[0]).isAChildOf (home.exportRoot().getChildFile ("Loops")));
    EXPECT_TRUE (juce::File (gate[0]).isAChildOf (home.exportRoot().getChildFile ("Gates")));
    EXPECT_TRUE (juce::File (midi[0]).isAChildOf (home.exportRoot().getChildFile ("MIDI")));
    // The kit has one file for each valid pad, so pads without a slice add nothing.
    EXPECT_EQ (kit.size(), e.processor.getNumValidPads());
    for (const auto& path : kit)
        EXPECT_TRUE (juce::File (path).existsAsFile());
}

} // namespace
