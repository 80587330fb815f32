/*
 * Calls the look-and-feel's font, colour and drawing methods directly and compares the results
 * with the theme's fonts and colours. Drawing goes into an image first, and pixels are then read
 * at points worked out from the component's size. Flat areas are compared at one pixel, while thin
 * strokes and glyphs, which may not cover a pixel whole, are judged by their strongest pixel or by
 * ratios. Tables of cases carry the state together with the expected colours, so a change in a
 * state's look belongs in its table row. Where a component is given the look-and-feel, that object
 * is declared first so that it outlives it.
 */
#include "ZarnLookAndFeel.h"
#include "ButtonState.h"
#include "PixelChecks.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const auto clear = juce::Colours::transparentBlack;

// What a pixel shows when top covers the given share of it over bottom.
juce::Colour over (juce::Colour bottom, juce::Colour top, float coverage)
{
    // Scaling the alpha by the coverage imitates antialiasing: an opaque top at 0.5 gives an even
    // mix of both colours.
    return bottom.overlaidWith (top.withMultipliedAlpha (coverage));
}

//==============================================================================
TEST (LookAndFeel, SetsItsColourTable)
{
    ZarnLookAndFeel laf;
    const std::pair<int, juce::Colour> table[] = {
        { juce::Label::textColourId, theme::paper },
        { juce::PopupMenu::backgroundColourId, theme::ink90 },
        { juce::PopupMenu::textColourId, theme::paper },
        { juce::PopupMenu::headerTextColourId, theme::goldC },
        { juce::PopupMenu::highlightedBackgroundColourId, theme::pink.withAlpha (0.22f) },
        { juce::PopupMenu::highlightedTextColourId, theme::paper },
        { juce::Slider::rotarySliderFillColourId, theme::accent },
        { juce::Slider::textBoxTextColourId, theme::paper },
        { juce::Slider::textBoxOutlineColourId, clear },
        { juce::Slider::textBoxBackgroundColourId, clear },
        { juce::TextButton::textColourOffId, theme::paper },
        { juce::TextButton::textColourOnId, theme::ink95 },
        { juce::ToggleButton::tickColourId, theme::pink },
        { juce::ComboBox::textColourId, theme::paper },
        { juce::TextEditor::backgroundColourId, theme::ink95 },
        { juce::TextEditor::textColourId, theme::paper },
        { juce::TextEditor::highlightColourId, theme::goldC.withAlpha (0.35f) },
        { juce::TextEditor::highlightedTextColourId, theme::paper },
        { juce::TextEditor::outlineColourId, theme::ink70 },
        { juce::TextEditor::focusedOutlineColourId, theme::goldC },
        { juce::CaretComponent::caretColourId, theme::goldC },
    };

    // Colour ids are printed in hex on failure, the form in which JUCE's headers define them.
    for (const auto& [id, colour] : table)
        EXPECT_EQ (laf.findColour (id), colour) << std::hex << id;
}

//==============================================================================
void expectSameFont (const juce::Font& actual, const juce::Font& expected, const char* what)
{
    EXPECT_EQ (actual, expected) << what;
    // Requires the very same typeface object, not just one with the same name, so a lookup that
    // lands on another face is noticed.
    EXPECT_EQ (actual.getTypefacePtr().get(), expected.getTypefacePtr().get()) << what;
    EXPECT_FLOAT_EQ (actual.getHeight(), expected.getHeight()) << what;
    EXPECT_FLOAT_EQ (actual.getExtraKerningFactor(), expected.getExtraKerningFactor()) << what;
}

TEST (LookAndFeelFonts, TextButtonFontGrowsWithTheButtonUpToEleven)
{
    ZarnLookAndFeel laf;
    juce::TextButton button;
    // The font is 0.46 of the button's height, capped at 11: 23 gives 10.58, while 24 would give
    // 11.04 and is cut to 11.
    const std::pair<int, float> cases[] = { { 20, 9.2f }, { 30, 11.0f }, { 10, 4.6f }, { 23, 10.58f }, { 24, 11.0f } };

    for (const auto& [height, fontHeight] : cases)
    {
        const auto font = laf.getTextButtonFont (button, height);
        EXPECT_NEAR (font.getHeight(), fontHeight, 1e-5f) << height;
        // The expected font takes over the measured height, which was checked just above; what
        // counts here is the face and the letter spacing.
        expectSameFont (font, theme::monoSemi (font.getHeight()).withExtraKerningFactor (0.14f), "button");
    }
}

TEST (LookAndFeelFonts, MenusAndComboBoxesUseTheBoldMono)
{
    ZarnLookAndFeel laf;
    juce::ComboBox box;
    expectSameFont (laf.getPopupMenuFont(), theme::monoSemi (12.0f), "popup menu");
    expectSameFont (laf.getComboBoxFont (box), theme::monoSemi (11.0f).withExtraKerningFactor (0.08f), "combo box");
}

TEST (LookAndFeelFonts, LabelsKeepItalicAndOtherwiseTakeTheBoldMonoUpToThirteen)
{
    ZarnLookAndFeel laf;
    struct Case { const char* what; juce::Font own, drawn; };
    // Italic fonts pass through untouched, even at 30. The others change to the bold mono, are
    // capped at 13 and keep their own letter spacing, as the 20 unit display font with 0.2 shows.
    // A size below the cap stays: 10.5 remains 10.5.
    const Case cases[] = {
        { "italic 14", theme::serifItalic (14.0f), theme::serifItalic (14.0f) },
        { "italic 30", theme::serifItalic (30.0f), theme::serifItalic (30.0f) },
        { "mono 16", theme::mono (16.0f), theme::monoSemi (13.0f) },
        { "mono 10.5", theme::mono (10.5f), theme::monoSemi (10.5f) },
        { "display 20 kerned", theme::display (20.0f).withExtraKerningFactor (0.2f), theme::monoSemi (13.0f).withExtraKerningFactor (0.2f) },
        { "monoSemi 9 kerned", theme::monoSemi (9.0f).withExtraKerningFactor (0.08f), theme::monoSemi (9.0f).withExtraKerningFactor (0.08f) },
    };

    for (const auto& c : cases)
    {
        juce::Label label;
        label.setFont (c.own);
        expectSameFont (laf.getLabelFont (label), c.drawn, c.what);
    }
}

TEST (LookAndFeelFonts, ComboBoxTextSitsLeftOfTheArrow)
{
    ZarnLookAndFeel laf;
    juce::ComboBox box;
    box.setSize (150, 26);
    juce::Label label;
    laf.positionComboBoxText (box, label);
    // The text starts at 8 and ends at 8 + 128 = 136, which leaves 14 units of the 150 for the
    // arrow, and one unit is free above and below.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 1, 128, 24));
    expectSameFont (label.getFont(), laf.getComboBoxFont (box), "combo box label");
}

TEST (LookAndFeelFonts, SliderTextBoxIsADarkCentredMonoLabel)
{
    ZarnLookAndFeel laf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // JUCE hands the new label to the caller, so the test has to own it and delete it.
    std::unique_ptr<juce::Label> label (laf.createSliderTextBox (slider));
    ASSERT_NE (label, nullptr);

    expectSameFont (label->getFont(), theme::mono (10.5f), "text box");
    // The label stores the regular mono, but drawing goes through getLabelFont, which swaps in the
    // bold face. At 10.5 it is under the cap of 13 and keeps its size.
    expectSameFont (laf.getLabelFont (*label), theme::monoSemi (10.5f), "text box as drawn");
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));

    const std::pair<int, juce::Colour> colours[] = {
        { juce::Label::textColourId, theme::paper },
        { juce::Label::backgroundColourId, theme::ink95 },
        { juce::Label::outlineColourId, theme::ink70 },
        { juce::TextEditor::backgroundColourId, theme::ink95 },
        { juce::TextEditor::textColourId, theme::paper },
        { juce::TextEditor::highlightColourId, theme::goldC.withAlpha (0.35f) },
        { juce::TextEditor::focusedOutlineColourId, theme::goldC },
        { juce::CaretComponent::caretColourId, theme::goldC },
    };
    for (const auto& [id, colour] : colours)
    {
        // findColour also answers from the look-and-feel when the component has no colour of its
        // own, so the right value alone wouldn't prove that it was set on the label.
        EXPECT_TRUE (label->isColourSpecified (id)) << std::hex << id;
        EXPECT_EQ (label->findColour (id), colour) << std::hex << id;
    }
}

TEST (LookAndFeelFonts, EveryFontResolvesToAnEmbeddedFace)
{
    ZarnLookAndFeel laf;
    struct Case { const char* what; juce::Font font; juce::Typeface::Ptr expected; };
    // Italic wins over bold. Families that are not the theme's own fall back to the mono, with the
    // bold flag choosing its heavier face, while the title family is recognised by name and kept.
    const Case cases[] = {
        { "default", juce::Font (12.0f), theme::tfMono() },
        { "default bold", juce::Font (12.0f, juce::Font::bold), theme::tfMonoSemi() },
        { "default italic", juce::Font (12.0f, juce::Font::italic), theme::tfSerifItalic() },
        { "bold italic", juce::Font (12.0f, juce::Font::bold | juce::Font::italic), theme::tfSerifItalic() },
        { "monospaced", juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain), theme::tfMono() },
        { "a system family", juce::Font ("DejaVu Sans", 12.0f, juce::Font::bold), theme::tfMonoSemi() },
        { "the title family", juce::Font (theme::tfDisplay()->getName(), 30.0f, juce::Font::plain), theme::tfDisplay() },
        { "mono made bold", theme::mono (10.0f).boldened(), theme::tfMonoSemi() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (laf.getTypefaceForFont (c.font).get(), c.expected.get()) << c.what;
}

//==============================================================================
struct ButtonCase
{
    const char* what;
    bool toggled, highlighted, down, enabled;
    // The colours expected inside the box and on its outline, with the dimming of a disabled
    // button already included.
    juce::Colour fill, border;
};

TEST (LookAndFeelButtons, BackgroundFollowsTheButtonsState)
{
    // When off, hover or press fills the box, but only hover turns the border gold. When on, the
    // border stays the deep pink and hover brightens the fill, unless the button is also down.
    // Disabled multiplies the alphas by 0.4: the resting border goes from 0.7 to 0.28.
    const ButtonCase cases[] = {
        { "rest", false, false, false, true, clear, theme::ink20.withAlpha (0.7f) },
        { "hover", false, true, false, true, theme::ink80, theme::goldC.withAlpha (0.8f) },
        { "pressed", false, false, true, true, theme::ink80, theme::ink20.withAlpha (0.7f) },
        { "pressed hover", false, true, true, true, theme::ink80, theme::goldC.withAlpha (0.8f) },
        { "on", true, false, false, true, theme::pink, theme::pinkDeep },
        { "on hover", true, true, false, true, theme::pink.brighter (0.08f), theme::pinkDeep },
        { "on pressed", true, true, true, true, theme::pink, theme::pinkDeep },
        { "disabled", false, false, false, false, clear, theme::ink20.withAlpha (0.28f) },
        { "disabled on", true, false, false, false, theme::pink.withAlpha (0.4f), theme::pinkDeep.withAlpha (0.4f) },
    };

    ZarnLookAndFeel laf;

    for (const auto& c : cases)
    {
        juce::TextButton button ("play");
        setButtonState (button, laf, { 80, 30 }, c.toggled, c.enabled);

        // The background colour handed in is not used: red must not show.
        const auto image = paintImage (80, 30, [&] (juce::Graphics& g)
                                       { laf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down); });

        EXPECT_TRUE (pixelIs (image, 40, 15, c.fill)) << c.what;
        // A second sample near the bottom, three rows inside the outline, catches a fill that is
        // shaded or stops short.
        EXPECT_TRUE (pixelIs (image, 40, 26, c.fill)) << c.what;
        // The one-unit outline straddles the first two and the last two rows and columns.
        const auto outer = over (over (clear, c.fill, 0.5f), c.border, 0.5f);
        // The fill starts half a pixel in and the outline lies inside that edge, from 0.5 to 1.5.
        // The outermost pixel thus gets half of both, and the next one gets the whole fill under
        // half an outline.
        const auto inner = over (c.fill, c.border, 0.5f);
        EXPECT_TRUE (pixelIs (image, 40, 0, outer, 6)) << c.what;
        EXPECT_TRUE (pixelIs (image, 40, 1, inner, 6)) << c.what;
        EXPECT_TRUE (pixelIs (image, 40, 29, outer, 6)) << c.what;
        EXPECT_TRUE (pixelIs (image, 79, 15, outer, 6)) << c.what;
        EXPECT_TRUE (pixelIs (image, 1, 15, inner, 6)) << c.what;
    }
}

struct ButtonTextCase
{
    const char* what;
    bool toggled, enabled;
    juce::Colour background, text;
    // How far the strongest text pixel gets from the background to the text colour: 1 for full
    // strength, 0.4 for a disabled button.
    float share;
};

TEST (LookAndFeelButtons, TextIsPaperOffAndDarkInkOn)
{
    const ButtonTextCase cases[] = {
        { "off", false, true, clear, theme::paper, 1.0f },
        { "on", true, true, theme::pink, theme::ink95, 1.0f },
        { "disabled off", false, false, clear, theme::paper, 0.4f },
        { "disabled on", true, false, theme::pink.withAlpha (0.4f), theme::ink95, 0.4f },
    };

    ZarnLookAndFeel laf;

    for (const auto& c : cases)
    {
        juce::TextButton button ("play");
        setButtonState (button, laf, { 90, 30 }, c.toggled, c.enabled);

        // Background first, as the text is blended over it. The fill colour passed in is left
        // empty, since the button's state decides the fill.
        const auto image = paintImage (90, 30, [&] (juce::Graphics& g)
        {
            laf.drawButtonBackground (g, button, {}, false, false);
            laf.drawButtonText (g, button, false, false);
        });

        if (c.enabled)
        {
            // The area leaves out 3 units on each side of the 90 by 30 button, so the outline
            // can't be taken for text.
            EXPECT_TRUE (strongestInkIs (image, { 3, 3, 84, 24 }, c.background, c.text, c.share)) << c.what;
        }
        else
        {
            // Over a see-through box the text's own alpha shows as the share of the way to it.
            EXPECT_TRUE (strongestInkIs (image, { 3, 3, 84, 24 }, c.background,
                                         c.background.overlaidWith (c.text), c.share)) << c.what;
        }
    }
}

TEST (LookAndFeelButtons, TextIsUpperCaseCentredAndAColourSetOnTheButtonWins)
{
    ZarnLookAndFeel laf;
    // The button is toggled on, so it is the "on" text colour that counts. A default-constructed
    // colour means "none given" and leaves the look-and-feel's own in place.
    const auto draw = [&] (const juce::String& text, juce::Colour onColour)
    {
        juce::TextButton button (text);
        setButtonState (button, laf, { 90, 30 }, true, true);
        if (onColour != juce::Colour())
            button.setColour (juce::TextButton::textColourOnId, onColour);
        return paintImage (90, 30, [&] (juce::Graphics& g) { laf.drawButtonText (g, button, false, false); });
    };

    // Both spellings must give the same picture, which shows the capitals without reading any
    // glyphs.
    EXPECT_TRUE (sameImages (draw ("play", {}), draw ("PLAY", {})));

    const auto image = draw ("x", theme::goldC);
    EXPECT_TRUE (strongestInkIs (image, image.getBounds(), clear, theme::goldC, 1.0f));
    // A single centred glyph: its ink balances about the middle.
    double sum = 0, weight = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 90; ++x)
        {
            const auto a = image.getPixelAt (x, y).getFloatAlpha();
            // Weighted by alpha and measured at pixel centres, hence the added 0.5. The mean for a
            // glyph centred in 90 units is 45.
            sum += a * (x + 0.5);
            weight += a;
        }
    EXPECT_NEAR (sum / weight, 45.0, 1.5);
}

//==============================================================================
struct ToggleCase
{
    const char* what;
    // The tests derive the expected colours from these flags, so the table needs no colour
    // columns.
    bool on, highlighted, enabled;
};

TEST (LookAndFeelToggles, DiamondAndCaptionFollowTheState)
{
    const ToggleCase cases[] = {
        { "off", false, false, true }, { "off hover", false, true, true },
        { "on", true, false, true },   { "on hover", true, true, true },
        { "disabled off", false, false, false }, { "disabled on", true, false, false },
    };

    ZarnLookAndFeel laf;

    // Disabling halves the caption's alpha but leaves the diamond alone: the disabled rows go
    // through the same diamond checks as the enabled ones.
    for (const auto& c : cases)
    {
        juce::ToggleButton button ("sync");
        setButtonState (button, laf, { 100, 24 }, c.on, c.enabled);
        const auto image = paintImage (100, 24, [&] (juce::Graphics& g) { laf.drawToggleButton (g, button, c.highlighted, false); });

        // The diamond is centred at (6.5, 12) with corners 4.5 out; its glow reaches 7.65.
        if (c.on)
        {
            // The centre of pixel (6, 11) is half a unit from the diamond's middle, well inside
            // it.
            EXPECT_TRUE (pixelIs (image, 6, 11, theme::pink)) << c.what;
            // The centre of pixel (12, 11) is 6 units right of the middle and half a unit above
            // it. For a diamond that adds up to 6.5, outside the corners at 4.5 but within the
            // glow's 7.65.
            EXPECT_TRUE (pixelIs (image, 12, 11, theme::pink.withAlpha (0.3f))) << c.what;
        }
        else
        {
            // When off, the diamond is hollow and has no glow, so both samples must be empty.
            EXPECT_EQ (image.getPixelAt (6, 11).getAlpha(), 0) << c.what;
            EXPECT_EQ (image.getPixelAt (12, 11).getAlpha(), 0) << c.what;
            const auto outline = (c.highlighted ? theme::ink20 : theme::ink40).withAlpha (0.9f);
            // The outline is thin and slanted, so no single pixel can be relied on to be fully
            // covered. The search takes the most opaque one in a box round the diamond.
            const auto strongest = [&]
            {
                juce::Colour best;
                for (int y = 6; y < 19; ++y)
                    for (int x = 0; x < 14; ++x)
                        if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                            best = image.getPixelAt (x, y);
                return best;
            }();
            EXPECT_GT (strongest.getFloatAlpha(), 0.5f) << c.what;
            // Coverage can only weaken the stroke, so its own alpha of 0.9 is the upper limit,
            // with a little room for rounding.
            EXPECT_LE (strongest.getFloatAlpha(), 0.9f + 0.01f) << c.what;
            EXPECT_NEAR (strongest.getRed(), outline.getRed(), 3) << c.what;
            EXPECT_NEAR (strongest.getGreen(), outline.getGreen(), 3) << c.what;
        }

        // At 10 units the thin strokes of the caption cover no pixel whole.
        const auto caption = c.on ? theme::paper : theme::ink20;
        // The caption turns from ink20 to paper when the toggle is on, and starts at x = 18.
        EXPECT_TRUE (strongestInkIs (image, { 18, 0, 82, 24 }, clear, caption.withAlpha (c.enabled ? 1.0f : 0.5f), 0.85f, 0.15f)) << c.what;
        // The glow ends at 6.5 + 7.65 = 14.15, so columns 15 to 17 must stay empty.
        EXPECT_TRUE (isTransparent (image, { 15, 0, 3, 24 })) << c.what; // between the glow and the caption
    }
}

TEST (LookAndFeelToggles, TickColourSetOnTheButtonWins)
{
    ZarnLookAndFeel laf;
    juce::ToggleButton button ("sync");
    setButtonState (button, laf, { 100, 24 }, true, true);
    button.setColour (juce::ToggleButton::tickColourId, theme::goldC);
    const auto image = paintImage (100, 24, [&] (juce::Graphics& g) { laf.drawToggleButton (g, button, false, false); });
    // The colour set on the button has to replace the pink from the look-and-feel's table, which
    // the test above sees.
    EXPECT_TRUE (pixelIs (image, 6, 11, theme::goldC));
}

//==============================================================================
TEST (LookAndFeelMenus, BackgroundIsDarkWithAFaintTremblingRim)
{
    ZarnLookAndFeel laf;
    const auto image = paintImage (200, 100, [&] (juce::Graphics& g) { laf.drawPopupMenuBackground (g, 200, 100); });
    // No tolerance in the middle: the background there must be the plain opaque colour.
    EXPECT_TRUE (pixelIs (image, 100, 50, theme::ink90, 0));
    // The rim trembles, so it is looked for anywhere in the top four rows. Its expected colour is
    // paper at a quarter strength, already blended over the background.
    EXPECT_TRUE (strongestInkIs (image, { 0, 0, 200, 4 }, theme::ink90, theme::ink90.overlaidWith (theme::paper.withAlpha (0.25f)), 0.85f, 0.16f));
}

struct ItemCase
{
    const char* what;
    bool active, highlighted, ticked;
    // marker is the colour expected where the tick's diamond would sit. Without a tick it repeats
    // the band, because that is what shows through.
    juce::Colour band, marker, text;
};

TEST (LookAndFeelMenus, ItemsShowHighlightTickAndActivity)
{
    const auto band = theme::pink.withAlpha (0.22f);
    // An inactive item ignores the highlight and shows no band, but it keeps its gold tick while
    // its text fades to ink40.
    const ItemCase cases[] = {
        { "plain", true, false, false, clear, clear, theme::paper },
        { "highlighted", true, true, false, band, band, theme::paper },
        { "ticked", true, false, true, clear, theme::goldC, theme::paper },
        { "ticked highlighted", true, true, true, band, theme::goldC, theme::paper },
        { "inactive", false, false, false, clear, clear, theme::ink40 },
        { "inactive highlighted", false, true, false, clear, clear, theme::ink40 },
        { "inactive ticked", false, false, true, clear, theme::goldC, theme::ink40 },
    };

    ZarnLookAndFeel laf;

    for (const auto& c : cases)
    {
        // The item starts 10 units down in a taller image, so anything painted above its own area
        // becomes visible.
        const juce::Rectangle<int> area { 0, 10, 160, 24 };
        const auto image = paintImage (160, 44, [&] (juce::Graphics& g)
        {
            // A red text colour is handed in to show that it is not used: the strongest ink
            // checked below must be the theme's.
            laf.drawPopupMenuItem (g, area, false, c.active, c.highlighted, c.ticked, false,
                                   "Stutter x4", "Ctrl+S", nullptr, &juce::Colours::red);
        });

        EXPECT_TRUE (pixelIs (image, 150, 12, c.band)) << c.what;       // band from y + 1 to y + h - 1
        // Row 10 is the item's first row and stays empty, which keeps the bands of neighbouring
        // items apart.
        EXPECT_EQ (image.getPixelAt (150, 10).getAlpha(), 0) << c.what;
        // The bar covers columns 2 to 4 and comes and goes with the band, so an empty band also
        // means that no bar is expected.
        EXPECT_TRUE (pixelIs (image, 2, 20, c.band == clear ? clear : theme::pink)) << c.what; // the bar, 3 wide
        EXPECT_TRUE (pixelIs (image, 4, 20, c.band == clear ? clear : theme::pink)) << c.what;
        EXPECT_TRUE (pixelIs (image, 5, 20, c.band)) << c.what;
        EXPECT_EQ (image.getPixelAt (1, 20).getAlpha(), 0) << c.what;
        // The diamond's centre is halfway down the item: 10 + 24 / 2 = 22.
        EXPECT_TRUE (pixelIs (image, 10, 21, c.marker)) << c.what;      // diamond centre (11, 22)
        // The area starts at 24, to the right of bar and diamond, so their pink and gold can't be
        // mistaken for the text.
        EXPECT_TRUE (strongestInkIs (image, { 24, 12, 130, 20 }, c.band, c.text, 1.0f)) << c.what;
        EXPECT_TRUE (isTransparent (image, { 0, 0, 160, 10 })) << c.what;
    }
}

TEST (LookAndFeelMenus, SeparatorIsOnlyAFaintLine)
{
    ZarnLookAndFeel laf;
    // Active, highlighted and ticked are all set and a text is given, yet none of them may leave a
    // trace on a separator.
    const auto image = paintImage (160, 30, [&] (juce::Graphics& g)
                                   { laf.drawPopupMenuItem (g, { 0, 4, 160, 10 }, true, true, true, true, false, "x", "", nullptr, nullptr); });

    // The line fills row 9, the middle of an item that starts at 4 and is 10 high (4 + 5), and
    // leaves 8 units free at both ends.
    for (int x = 8; x < 152; ++x)
        ASSERT_TRUE (pixelIs (image, x, 9, theme::paper.withAlpha (0.15f)));
    EXPECT_TRUE (isTransparent (image, { 0, 0, 160, 9 }));
    EXPECT_TRUE (isTransparent (image, { 0, 10, 160, 20 }));
    EXPECT_TRUE (isTransparent (image, { 0, 0, 8, 30 }));
    EXPECT_TRUE (isTransparent (image, { 152, 0, 8, 30 }));
}

//==============================================================================
TEST (LookAndFeelComboBox, DarkBoxWithAGoldArrowWhateverItsOwnColours)
{
    ZarnLookAndFeel laf;
    juce::ComboBox box;
    // The box keeps a pointer to the look-and-feel. As it is declared later, it is destroyed first
    // and the pointer never dangles.
    box.setLookAndFeel (&laf);
    box.setSize (140, 24);
    // Two colours that would stand out if the box's own settings were used for its background or
    // arrow.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::red);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::red);

    // Pressing the box must not change its look: both rounds expect the same colours.
    for (bool down : { false, true })
    {
        const auto image = paintImage (140, 24, [&] (juce::Graphics& g) { laf.drawComboBox (g, 140, 24, down, 110, 0, 30, 24, box); });
        EXPECT_TRUE (pixelIs (image, 20, 12, theme::ink95)) << down;
        // Half of the outline's width falls on row 1, over the box's dark fill.
        EXPECT_TRUE (pixelIs (image, 20, 1, over (theme::ink95, theme::ink70, 0.5f), 3)) << down;
        EXPECT_TRUE (pixelIs (image, 126, 11, theme::goldC)) << down; // inside the arrow
        EXPECT_TRUE (pixelIs (image, 126, 17, theme::ink95)) << down; // below its tip at 15.5
        EXPECT_TRUE (pixelIs (image, 126, 8, theme::ink95)) << down;  // above its top at 9.5
    }
}

//==============================================================================
constexpr float startAngle = -2.4f, endAngle = 2.4f;

juce::Image knob (ZarnLookAndFeel& laf, float position, bool enabled = true, juce::Colour fill = {})
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&laf);
    slider.setSize (104, 104);
    slider.setEnabled (enabled);
    // An empty fill means that the slider gets no colour of its own and draws with the one from
    // the look-and-feel.
    if (fill != juce::Colour())
        slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
    // The position is passed straight to the drawing method as a proportion from 0 to 1, so the
    // slider's own value plays no part.
    return paintImage (104, 104, [&] (juce::Graphics& g) { laf.drawRotarySlider (g, 0, 0, 104, 104, position, startAngle, endAngle, slider); });
}

// The pixel on the arc (radius 48 about (52, 52)) at the given angle.
juce::Point<int> onArc (float angle)
{
    // Angles count clockwise from straight up, hence sine for x and minus cosine for y. Angle 0
    // gives (52, 4), and 1.2 gives about (96.7, 34.6), cut to (96, 34).
    return juce::Point<float> (52.0f + 48.0f * std::sin (angle), 52.0f - 48.0f * std::cos (angle)).toInt();
}

TEST (LookAndFeelKnobs, ValueArcCoversTheTrackUpToThePosition)
{
    ZarnLookAndFeel laf;

    for (float position : { 0.0f, 0.3f, 0.5f, 1.0f })
    {
        const auto image = knob (laf, position);
        // The sweep is 4.8 in all, so position 0.3 ends at -2.4 + 1.44 = -0.96. Samples before
        // that must show the fill colour, later ones the bare track.
        const auto value = startAngle + position * (endAngle - startAngle);

        for (float t = 0.02f; t < 1.0f; t += 0.06f)
        {
            const auto angle = startAngle + t * (endAngle - startAngle);
            // 0.2 at a radius of 48 is 9.6 units along the arc to either side of the value. At
            // position 0 this also skips the first sample, which is 0.096 away.
            if (std::abs (angle - value) < 0.2f)
                continue; // the rounded end of the value arc
            const auto p = onArc (angle);
            EXPECT_TRUE (pixelIs (image, p.x, p.y, angle < value ? theme::accent : theme::ink70)) << position << " at " << t;
        }
    }
}

TEST (LookAndFeelKnobs, PointerRunsFromTheCapTowardsTheValue)
{
    ZarnLookAndFeel laf;
    // The cap's radius k is 0.72 x 50 = 36; the pointer runs from 5.4 to 31.7 out.
    const auto up = knob (laf, 0.5f);
    // Position 0.5 is angle 0, so the pointer stands upright from y = 52 - 31.7 = 20.3 to 52 - 5.4
    // = 46.6, and these three rows lie on it. Columns 51 and 52 are the two on either side of the
    // centre line.
    for (int y : { 24, 34, 44 })
    {
        EXPECT_TRUE (pixelIs (up, 51, y, theme::paper)) << y;
        EXPECT_TRUE (pixelIs (up, 52, y, theme::paper)) << y;
    }
    EXPECT_NE (up.getPixelAt (52, 18), theme::paper); // beyond its end
    EXPECT_NE (up.getPixelAt (52, 49), theme::paper); // short of the centre

    // At the ends it points along the start and the end angle.
    for (auto [position, angle] : { std::pair { 0.0f, startAngle }, std::pair { 1.0f, endAngle } })
    {
        const auto image = knob (laf, position);
        // A point 18 out, between the pointer's two ends. For the end angle it is about (64.2,
        // 65.3), cut to (64, 65).
        const auto mid = juce::Point<float> { 52.0f + 18.0f * std::sin (angle), 52.0f - 18.0f * std::cos (angle) }.toInt();
        bool onPointer = false;
        // Tries the eight neighbours too, because the point was rounded down and a slanted pointer
        // covers some pixels only in part.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                onPointer = onPointer || pixelIs (image, mid.x + dx, mid.y + dy, theme::paper, 3);
        EXPECT_TRUE (onPointer) << position;
    }
}

TEST (LookAndFeelKnobs, CapIsShadedFromAboveAndOutlined)
{
    ZarnLookAndFeel laf;
    // At position 0 the pointer leans to the lower left, out of column 52, where all the samples
    // below are taken.
    const auto image = knob (laf, 0.0f);
    EXPECT_TRUE (pixelIs (image, 52, 34, theme::ink80, 2));         // the gradient's centre, 0.5 k above
    const auto low = image.getPixelAt (52, 84);                      // near the gradient's rim, k below
    // Only the direction of the shading is checked: lower down the cap must be darker than the
    // gradient's centre colour.
    EXPECT_LT (low.getPerceivedBrightness(), theme::ink80.getPerceivedBrightness());
    // The cap ends at 52 + 36 = 88, so half of the stroke lies in this pixel, over whatever is
    // behind the knob. That explains the half alpha and the wide tolerance.
    EXPECT_TRUE (pixelIs (image, 52, 88, theme::ink70.withAlpha (0.5f), 10)); // the outline, half over the rim at 88
}

TEST (LookAndFeelKnobs, DisabledDimsOnlyThePointer)
{
    ZarnLookAndFeel laf;
    const auto enabled = knob (laf, 0.5f);
    const auto disabled = knob (laf, 0.5f, false);
    const auto capOnly = knob (laf, 0.0f); // its pointer points elsewhere

    // The expected colour is the bare cap at this pixel, taken from the other picture, moved 40
    // percent of the way to paper.
    EXPECT_TRUE (pixelIs (disabled, 52, 34, capOnly.getPixelAt (52, 34).interpolatedWith (theme::paper, 0.4f), 3));

    // Two samples on the filled part and two on the bare track, all well away from the value at
    // 0.5, must match the enabled knob exactly.
    for (float t : { 0.1f, 0.3f, 0.7f, 0.9f })
    {
        const auto p = onArc (startAngle + t * (endAngle - startAngle));
        EXPECT_EQ (disabled.getPixelAt (p.x, p.y), enabled.getPixelAt (p.x, p.y)) << t;
    }
}

TEST (LookAndFeelKnobs, FillColourSetOnTheSliderWins)
{
    ZarnLookAndFeel laf;
    const auto image = knob (laf, 1.0f, true, theme::violet);
    // At position 1 the whole track is filled, so the top of the arc has to show the slider's own
    // colour.
    const auto p = onArc (0.0f);
    EXPECT_TRUE (pixelIs (image, p.x, p.y, theme::violet));
}

//==============================================================================
TEST (LookAndFeelResizer, GoldStrokesStrengthenWithHoverAndDrag)
{
    ZarnLookAndFeel laf;
    // Returns the most opaque pixel of the strokes, since antialiasing leaves it open which one
    // that is. Each call also checks that the upper left quarter stays empty.
    const auto strongest = [&] (bool over, bool dragging)
    {
        const auto image = paintImage (24, 24, [&] (juce::Graphics& g) { laf.drawCornerResizer (g, 24, 24, over, dragging); });
        juce::Colour best;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        EXPECT_TRUE (isTransparent (image, { 0, 0, 12, 12 })); // only the bottom-right corner
        return best;
    };

    const auto rest = strongest (false, false);
    const auto hover = strongest (true, false);
    const auto drag = strongest (false, true);
    EXPECT_GT (drag.getFloatAlpha(), 0.85f);
    // Compared as ratios: the strokes have the same shape in all states, so the coverage of the
    // strongest pixel cancels out. Hover is expected at 0.85 of the dragging strength and rest at
    // half of it.
    EXPECT_NEAR (hover.getFloatAlpha() / drag.getFloatAlpha(), 0.85f, 0.02f);
    EXPECT_NEAR (rest.getFloatAlpha() / drag.getFloatAlpha(), 0.5f, 0.02f);
    // Dragging wins when the mouse is also over the corner; the two don't add up or multiply.
    EXPECT_EQ (strongest (true, true).getAlpha(), drag.getAlpha());

    // The hue is read from the dragging state, whose high alpha keeps the rounding error in the
    // colour channels small.
    EXPECT_NEAR (drag.getRed(), theme::goldC.getRed(), 3);
    EXPECT_NEAR (drag.getGreen(), theme::goldC.getGreen(), 3);
    EXPECT_NEAR (drag.getBlue(), theme::goldC.getBlue(), 3);
}
} // namespace
