// Renders every control of the look and feel in every state, and the hand-drawn shapes, onto one
// sheet and writes it as a PNG into the temporary folder, so the look can be checked by eye.

#include "Backdrops.h"
#include "ButtonState.h"
#include "HandDrawn.h"
#include "PeakDrawing.h"
#include "ScopedDefaultLookAndFeel.h"
#include "SheetFile.h"
#include "Theme.h"
#include "ZarnLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
/** A cell of the sheet that paints itself with a function. */
struct Cell : juce::Component
{
    // The painter is kept and run on each paint, long after the code that made it has returned, so
    // it has to capture locals by value.
    explicit Cell (std::function<void (juce::Graphics&, Cell&)> p) : painter (std::move (p)) {}
    void paint (juce::Graphics& g) override { painter (g, *this); }
    std::function<void (juce::Graphics&, Cell&)> painter;
};

// Builds the whole sheet in its constructor at fixed coordinates. Buttons, toggles, menu items and
// shapes are drawn by Cell painters that call the look and feel or the theme directly, which
// allows states a mouse would otherwise have to produce; combo boxes, knobs and labels are real
// child components. Titles and captions are only recorded during construction and drawn later by
// paint, while areas keeps each cell for the test to examine.
class ControlSheet : public juce::Component
{
public:
    ControlSheet()
    {
        // Set before children are added, so they find laf through their parent.
        setLookAndFeel (&laf);
        setSize (960, 760);

        addRowTitle ("TEXT BUTTON", 20);
        struct ButtonState { const char* name; bool on, hover, down, enabled; };
        const ButtonState buttons[] = {
            { "rest", false, false, false, true },  { "hover", false, true, false, true },
            { "down", false, true, true, true },    { "on", true, false, false, true },
            { "on hover", true, true, false, true }, { "on down", true, true, true, true },
            { "disabled", false, false, false, false }, { "disabled on", true, false, false, false },
        };
        int x = 20;
        // Each cell is 96 wide with a gap of 16, so the eight start at 20, 132 and so on up to 804
        // and end at 900, inside the 960 of the sheet.
        for (const auto& b : buttons)
        {
            addCell ({ x, 44, 96, 28 }, b.name, [b, this] (juce::Graphics& g, Cell& cell)
            {
                // A temporary button, made anew on each paint and never shown. Its on and enabled
                // states are set on the button itself, while hover and down are handed straight to
                // the drawing calls.
                juce::TextButton button ("play loop");
                setButtonState (button, laf, cell.getLocalBounds(), b.on, b.enabled);
                laf.drawButtonBackground (g, button, {}, b.hover, b.down);
                laf.drawButtonText (g, button, b.hover, b.down);
            });
            x += 112;
        }

        addRowTitle ("TOGGLE", 100);
        struct ToggleState { const char* name; bool on, hover, enabled; };
        const ToggleState toggles[] = {
            { "off", false, false, true }, { "off hover", false, true, true }, { "on", true, false, true },
            { "on hover", true, true, true }, { "disabled off", false, false, false }, { "disabled on", true, false, false },
        };
        x = 20;
        for (const auto& t : toggles)
        {
            addCell ({ x, 124, 120, 24 }, t.name, [t, this] (juce::Graphics& g, Cell& cell)
            {
                juce::ToggleButton button ("sync to host");
                setButtonState (button, laf, cell.getLocalBounds(), t.on, t.enabled);
                // The last argument is the pressed state, which the table does not vary.
                laf.drawToggleButton (g, button, t.hover, false);
            });
            x += 136;
        }

        addRowTitle ("COMBO BOX", 180);
        addCombo ({ 20, 204, 150, 26 }, "chosen", 2, true);
        // Item ids start at 1, so a selected id of 0 chooses nothing and the box shows its
        // placeholder text.
        addCombo ({ 186, 204, 150, 26 }, "nothing chosen", 0, true);
        addCombo ({ 352, 204, 150, 26 }, "disabled", 3, false);

        addRowTitle ("POPUP MENU", 260);
        struct Item { const char* text; bool separator, active, highlighted, ticked; };
        const Item items[] = {
            { "Four on the floor", false, true, false, false }, { "Stutter x4 (highlighted)", false, true, true, false },
            { "Offbeat (ticked)", false, true, false, true },   { "Triplet (ticked, highlighted)", false, true, true, true },
            { "", true, true, false, false },                  { "Inactive", false, false, false, false },
            { "Inactive ticked", false, false, false, true },   { "A name far too long for this menu's width", false, true, false, false },
        };
        // The cell is 200 high. Seven items of 24 and one separator of 10 take 178, and starting
        // at 4 they end at 182. items is captured by value because the array is gone when the
        // painter runs.
        addCell ({ 20, 284, 230, 8 * 24 + 8 }, "menu", [items, this] (juce::Graphics& g, Cell& cell)
        {
            laf.drawPopupMenuBackground (g, cell.getWidth(), cell.getHeight());
            int y = 4;
            for (const auto& item : items)
            {
                const auto h = item.separator ? 10 : 24;
                // The false is the submenu flag; the empty string and the two null pointers mean
                // no shortcut text, no icon and no text colour of its own.
                laf.drawPopupMenuItem (g, { 0, y, cell.getWidth(), h }, item.separator, item.active, item.highlighted,
                                       item.ticked, false, item.text, {}, nullptr, nullptr);
                y += h;
            }
        });

        addRowTitle ("KNOB", 260, 280);
        const float positions[] = { 0.0f, 0.3f, 0.5f, 1.0f };
        x = 280;
        for (auto p : positions)
        {
            addKnob ({ x, 284, 76, 96 }, juce::String (p, 1), p, true, {});
            x += 90;
        }
        // The loop leaves x at 640, one step past the fourth knob, so these two continue the row
        // at 640 and 730.
        addKnob ({ x, 284, 76, 96 }, "disabled", 0.7f, false, {});
        addKnob ({ x + 90, 284, 76, 96 }, "own fill", 0.7f, true, theme::pink);

        addRowTitle ("LABEL", 400, 280);
        addLabel ({ 280, 424, 220, 24 }, "mono 16 drawn at 13", theme::mono (16.0f), "Pattern Gate Master");
        addLabel ({ 520, 424, 220, 24 }, "italic stays italic", theme::serifItalic (18.0f), "drop a vocal to begin");
        addLabel ({ 760, 424, 180, 24 }, "default font", juce::Font (14.0f), juce::String::fromUTF8 ("C3 \xc2\xb7 A minor"));

        addRowTitle ("RESIZER", 480, 280);
        struct Corner { const char* name; bool over, dragging; };
        const Corner corners[] = { { "rest", false, false }, { "hover", true, false }, { "drag", false, true } };
        x = 280;
        for (const auto& c : corners)
        {
            addCell ({ x, 504, 24, 24 }, c.name, [c, this] (juce::Graphics& g, Cell& cell)
            {
                g.fillAll (theme::ink90);
                laf.drawCornerResizer (g, cell.getWidth(), cell.getHeight(), c.over, c.dragging);
            });
            x += 80;
        }

        addRowTitle ("SHAPES", 560);
        // The frame covers 8 to 138 across and 8 to 98 down in a cell of 150 by 110. The space
        // around it gives the wobble room, since a component clips what it paints outside its
        // bounds.
        addCell ({ 20, 584, 150, 110 }, "panel frame", [] (juce::Graphics& g, Cell&)
                 { theme::drawPanelFrame (g, { 8, 8, 130, 90 }, 17, 6.0f, 0.8f); });
        addCell ({ 190, 584, 150, 110 }, "line, rect, ellipse", [] (juce::Graphics& g, Cell&)
        {
            g.setColour (theme::goldC);
            g.strokePath (theme::wobblyLine ({ 6, 12 }, { 144, 16 }, 3, 2.0f, 6.0f), juce::PathStrokeType (1.4f));
            g.setColour (theme::paper);
            g.strokePath (theme::wobblyRect ({ 8, 30, 70, 70 }, 4, 1.5f, 10.0f), juce::PathStrokeType (1.2f));
            g.setColour (theme::pink);
            g.strokePath (theme::wobblyEllipse (113, 65, 30, 5, 2.0f, 48), juce::PathStrokeType (1.4f));
        });
        addCell ({ 360, 584, 150, 110 }, "drips", [] (juce::Graphics& g, Cell&)
        {
            g.setColour (theme::pink);
            g.fillRect (0, 0, 150, 8);
            // The drips hang from the bottom of the 8 pixel bar, at x 8, 36, 64, 92 and 120. The
            // longest reaches y 78, well inside the cell.
            float dx = 8.0f;
            for (auto length : { 12.0f, 24.0f, 31.0f, 48.0f, 70.0f })
            {
                theme::drawDrip (g, dx, 8.0f, length, theme::pink);
                dx += 28.0f;
            }
        });
        // makeRipple takes one size and returns a square, so the cell is square too and its width
        // is enough.
        addCell ({ 530, 584, 130, 130 }, "ripple", [] (juce::Graphics& g, Cell& cell)
                 { g.drawImageAt (theme::makeRipple (cell.getWidth(), 6, 21), 0, 0); });
        addCell ({ 680, 584, 120, 110 }, "spray", [] (juce::Graphics& g, Cell& cell)
                 { g.drawImageAt (theme::makeSpray (cell.getWidth(), cell.getHeight(), 8, theme::goldC, 700), 0, 0); });
        addCell ({ 820, 584, 120, 110 }, "peaks", [] (juce::Graphics& g, Cell& cell)
        {
            std::vector<float> peaks (48);
            // A rectified sine under a decaying envelope stays within 0 to 1. The envelope falls
            // from 1 at the first peak to about 0.095 at index 47, so tall and nearly flat peaks
            // both appear.
            for (size_t i = 0; i < peaks.size(); ++i)
                peaks[i] = std::abs (std::sin (0.37f * (float) i)) * std::exp (-0.05f * (float) i);
            drawPeaks (g, cell.getLocalBounds().reduced (4, 10), peaks, theme::goldC, 1.0f);
        });

        addCell ({ 20, 706, 520, 46 }, "", [] (juce::Graphics& g, Cell&)
        {
            // Turns the word into an outline path, so the same shape can be filled twice: once
            // plain, and once through liquify and moved 230 to the right for comparison.
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (theme::display (40.0f), "PELLORAN", 4.0f, 40.0f);
            juce::Path title;
            glyphs.createPath (title);
            g.setColour (theme::paper);
            g.fillPath (title);
            g.setColour (theme::pink);
            g.fillPath (theme::liquify (title, 2, 3.0f, 2.0f), juce::AffineTransform::translation (230.0f, 0.0f));
        });
    }

    // The children are deleted first and then the sheet lets go of laf, because JUCE expects no
    // component to refer to a look and feel when it is destroyed.
    ~ControlSheet() override
    {
        cells.clear();
        combos.clear();
        knobs.clear();
        labels.clear();
        setLookAndFeel (nullptr);
    }

    // Fills the background and writes the recorded texts. Children paint after their parent, so
    // the cells land on top of this.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::window);
        g.setFont (theme::mono (10.0f).withExtraKerningFactor (0.14f));

        for (const auto& [text, area] : titles)
        {
            g.setColour (theme::goldC);
            g.drawText (text, area, juce::Justification::centredLeft, false);
        }
        for (const auto& [text, area] : captions)
        {
            g.setColour (theme::ink40);
            g.drawText (text, area, juce::Justification::centredLeft, true);
        }
    }

    /** The cells with something drawn in them, by caption. */
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> areas;

private:
    void addRowTitle (const juce::String& text, int y, int x = 20)
    {
        titles.push_back ({ text, { x, y, 240, 18 } });
    }

    // Puts the caption 2 pixels under the cell, at least 80 wide so that the resizer corners, only
    // 24 wide, have room for theirs. A cell with an empty caption gets no text but still goes into
    // areas, so the test examines it as well.
    void addCaption (const juce::String& text, juce::Rectangle<int> cell)
    {
        if (text.isNotEmpty())
            captions.push_back ({ text, { cell.getX(), cell.getBottom() + 2, juce::jmax (cell.getWidth(), 80), 12 } });
        areas.push_back ({ text, cell });
    }

    // The cells array owns the new cell; addAndMakeVisible only links it into the sheet. The
    // painter sees coordinates relative to area, with its top left corner at (0, 0).
    void addCell (juce::Rectangle<int> area, const juce::String& caption, std::function<void (juce::Graphics&, Cell&)> painter)
    {
        auto* cell = cells.add (new Cell (std::move (painter)));
        cell->setBounds (area);
        addAndMakeVisible (cell);
        addCaption (caption, area);
    }

    void addCombo (juce::Rectangle<int> area, const juce::String& caption, int selected, bool enabled)
    {
        auto* box = combos.add (new juce::ComboBox());
        // Ids are given out from 1, so selected 2 is STUTTER x4 and 3 is OFFBEAT.
        box->addItemList ({ "FOUR ON FLOOR", "STUTTER x4", "OFFBEAT", "TRIPLET" }, 1);
        box->setTextWhenNothingSelected ("PATTERN");
        box->setSelectedId (selected, juce::dontSendNotification);
        box->setEnabled (enabled);
        box->setBounds (area);
        addAndMakeVisible (box);
        addCaption (caption, area);
    }

    void addKnob (juce::Rectangle<int> area, const juce::String& caption, float value, bool enabled, juce::Colour fill)
    {
        auto* knob = knobs.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow));
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 16);
        knob->setRange (0.0, 1.0, 0.01);
        knob->setValue (value, juce::dontSendNotification);
        knob->setEnabled (enabled);
        // A default-constructed colour stands for no fill of its own, which leaves the choice to
        // the look and feel; transparent black can therefore not be requested as a fill.
        if (fill != juce::Colour())
            knob->setColour (juce::Slider::rotarySliderFillColourId, fill);
        addAndMakeVisible (knob); // the text box is made when the look and feel is known
        knob->setBounds (area);
        addCaption (caption, area);
    }

    void addLabel (juce::Rectangle<int> area, const juce::String& caption, juce::Font font, const juce::String& text)
    {
        auto* label = labels.add (new juce::Label ({}, text));
        label->setFont (font);
        label->setBounds (area);
        addAndMakeVisible (label);
        addCaption (caption, area);
    }

    // Declared before everything that uses it, because members are destroyed in reverse order and
    // laf has to go last.
    ZarnLookAndFeel laf;
    ScopedDefaultLookAndFeel defaultLook { laf };
    juce::OwnedArray<Cell> cells;
    juce::OwnedArray<juce::ComboBox> combos;
    juce::OwnedArray<juce::Slider> knobs;
    juce::OwnedArray<juce::Label> labels;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> titles, captions;
};

// Draws the sheet at twice its size, checks that each recorded cell contains some ink, and writes
// the image for viewing.
TEST (ControlSheet, DrawsEveryControlAndWritesTheSheet)
{
    ControlSheet sheet;
    const auto scale = 2.0f;
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, scale);
    // 960 units at a scale of 2. The pixel search below relies on that scale.
    ASSERT_EQ (image.getWidth(), 1920);

    // Every cell shows something besides the window colour.
    for (const auto& [caption, area] : sheet.areas)
    {
        bool drawn = false;
        // Areas are in component units and the image is twice as large: { 20, 44, 96, 28 } becomes
        // { 40, 88, 192, 56 }.
        const auto pixels = (area.toFloat() * scale).toNearestInt();
        // Both loops stop at the first pixel that differs from the window colour, so only a blank
        // cell is searched in full.
        for (int y = pixels.getY(); y < pixels.getBottom() && ! drawn; ++y)
            for (int x = pixels.getX(); x < pixels.getRight() && ! drawn; ++x)
                drawn = image.getPixelAt (x, y) != theme::window;
        EXPECT_TRUE (drawn) << caption;
    }

    // The cell checks do not end the test when they fail, so the sheet is written even with a
    // blank cell in it and can be looked at.
    EXPECT_TRUE (writeSheet (image, "control-sheet.png"));
}
} // namespace
