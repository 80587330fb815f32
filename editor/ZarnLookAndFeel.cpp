/*
 * Paints the editor's buttons, menus, combo boxes, knobs and resize grip for JUCE, which calls the
 * overrides when a component needs painting, a font or its text placed. The constructor fills the
 * colour table that findColour falls back on, so a colour set on a component itself still wins
 * there; the other colours come straight from the theme. The painters keep no state between calls
 * and derive each shape from the size and flags they are given. Font choices are split between the
 * per-widget font methods, which set face, height and kerning, and getTypefaceForFont, which
 * resolves fonts that carry no typeface.
 */
#include "ZarnLookAndFeel.h"

#include "HandDrawn.h"
#include "Theme.h"

#include <cmath>
#include <utility>

namespace
{
// The radius runs from the centre to a corner, so 4.5 gives a diamond 9 units wide and high.
juce::Path diamond (juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.startNewSubPath (centre.x, centre.y - radius);
    p.lineTo (centre.x + radius, centre.y);
    p.lineTo (centre.x, centre.y + radius);
    p.lineTo (centre.x - radius, centre.y);
    // Closing adds the fourth edge and joins it to the first; without it a stroked diamond would
    // lack its upper left side.
    p.closeSubPath();
    return p;
}

// A control's box inset by half a unit, which buttons, combo boxes and menus outline.
juce::Rectangle<float> halfInset (int width, int height)
{
    // A 100 by 20 control gives a box from (0.5, 0.5) to (99.5, 19.5). The clamp turns a control
    // of size 0 into an empty box instead of one with a negative side.
    return { 0.5f, 0.5f, static_cast<float> (juce::jmax (0, width - 1)), static_cast<float> (juce::jmax (0, height - 1)) };
}

// Rounded caps reach half the line width past both ends of a path, which callers must allow for
// near an edge.
juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

ZarnLookAndFeel::ZarnLookAndFeel()
{
    const auto clear = juce::Colours::transparentBlack;
    const std::pair<int, juce::Colour> colours[] = {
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

    // The LookAndFeel_V4 constructor has already installed its own scheme by now, so these entries
    // replace its defaults and ids not listed keep them.
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

ZarnLookAndFeel::~ZarnLookAndFeel() = default;

//==============================================================================
void ZarnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const auto enabledAlpha = button.isEnabled() ? 1.0f : 0.4f;
    const auto box = halfInset (button.getWidth(), button.getHeight());
    // The lift goes away while the button is held, which makes a press on a switched-on button
    // visible.
    const auto lift = (highlighted && ! down) ? 0.08f : 0.0f;

    juce::Colour fill, border;

    if (button.getToggleState())
    {
        fill = theme::pink.brighter (lift);
        border = theme::pinkDeep;
    }
    else
    {
        // A switched-off button has no fill until it is hovered or pressed, so its parent shows
        // through.
        fill = (highlighted || down) ? theme::ink80 : juce::Colours::transparentBlack;
        border = highlighted ? theme::goldC.withAlpha (0.8f) : theme::ink20.withAlpha (0.7f);
    }

    // Multiplying keeps the alpha a colour already has: a disabled border goes from 0.7 to 0.28
    // and a transparent fill stays invisible, where withAlpha would turn it into a grey veil.
    g.setColour (fill.withMultipliedAlpha (enabledAlpha));
    g.fillRect (box);
    g.setColour (border.withMultipliedAlpha (enabledAlpha));
    g.drawRect (box, 1.0f);
}

juce::Font ZarnLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text grows with the button up to a cap: a height of 20 gives 9.2, and from about 24
    // upwards it stays at 11.
    return theme::monoSemi (juce::jmin (0.46f * static_cast<float> (buttonHeight), 11.0f)).withExtraKerningFactor (0.14f);
}

void ZarnLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto enabledAlpha = button.isEnabled() ? 1.0f : 0.4f;
    // The dark "on" colour belongs to the pink fill that drawButtonBackground paints for the same
    // toggle state; change the two together.
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.findColour (colourId).withMultipliedAlpha (enabledAlpha));
    g.drawText (button.getButtonText().toUpperCase(), button.getLocalBounds().reduced (2),
                juce::Justification::centred, false);
}

void ZarnLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto bounds = button.getLocalBounds();
    // With the centre 6.5 from the left edge, the 4.5 diamond covers 2 to 11 horizontally, clear
    // of the label that starts at 18.
    const juce::Point<float> centre { static_cast<float> (bounds.getX()) + 6.5f,
                                      static_cast<float> (bounds.getY()) + static_cast<float> (bounds.getHeight()) / 2.0f };
    const auto on = button.getToggleState();

    if (on)
    {
        const auto tick = button.findColour (juce::ToggleButton::tickColourId);
        // The halo is 1.7 times the tick, a radius of 7.65, and is painted first so that the solid
        // tick covers its middle.
        g.setColour (tick.withAlpha (0.3f));
        g.fillPath (diamond (centre, 4.5f * 1.7f));
        g.setColour (tick);
        g.fillPath (diamond (centre, 4.5f));
    }
    else
    {
        g.setColour ((highlighted ? theme::ink20 : theme::ink40).withAlpha (0.9f));
        g.strokePath (diamond (centre, 4.5f), juce::PathStrokeType (1.1f));
    }

    g.setColour ((on ? theme::paper : theme::ink20).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (theme::mono (10.0f).withExtraKerningFactor (0.14f));
    // Capping the trim at the button's own width leaves an empty text area when the button is
    // narrower than 18, rather than one starting beyond its right edge.
    g.drawText (button.getButtonText().toUpperCase(),
                bounds.withTrimmedLeft (juce::jmin (18, bounds.getWidth())),
                juce::Justification::centredLeft, true);
}

//==============================================================================
void ZarnLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The background has to go first, because it covers the whole menu and would hide the rim.
    g.fillAll (theme::ink90);
    g.setColour (theme::paper.withAlpha (0.25f));
    g.strokePath (theme::wobblyRect (halfInset (width, height), 91, 0.6f, 14.0f), juce::PathStrokeType (1.0f));
}

void ZarnLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                         bool separator, bool active, bool highlighted, bool ticked, bool,
                                         const juce::String& text, const juce::String&,
                                         const juce::Drawable*, const juce::Colour*)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // A separator is only a line at half height, 8 units in from both sides (84 long in an area
    // 100 wide), so nothing of the item drawing below applies to it.
    if (separator)
    {
        g.setColour (theme::paper.withAlpha (0.15f));
        g.fillRect (juce::Rectangle<int> (x + 8, y + h / 2, juce::jmax (0, w - 16), 1));
        return;
    }

    // Inactive items get neither band nor hollow diamond, so hovering them does not suggest they
    // can be chosen.
    if (highlighted && active)
    {
        const juce::Rectangle<int> band (x + 2, y + 1, juce::jmax (0, w - 4), juce::jmax (0, h - 2));
        g.setColour (theme::pink.withAlpha (0.22f));
        g.fillRect (band);
        g.setColour (theme::pink);
        // The solid strip marks the left edge of the band; the minimum keeps it inside a band
        // narrower than 3.
        g.fillRect (band.withWidth (juce::jmin (3, band.getWidth())));
    }

    const juce::Point<float> centre { static_cast<float> (x) + 11.0f, static_cast<float> (y) + static_cast<float> (h) / 2.0f };
    g.setColour (theme::goldC);

    // A tick takes precedence over hovering: a ticked item keeps its filled diamond, and the
    // hollow one appears just for an active item under the mouse.
    if (ticked)
        g.fillPath (diamond (centre, 3.5f));
    else if (highlighted && active)
        g.strokePath (diamond (centre, 3.5f), juce::PathStrokeType (1.0f));

    g.setColour (active ? theme::paper : theme::ink40);
    g.setFont (getPopupMenuFont());
    // Text begins at 24 whether or not a diamond is drawn, so all items line up, and stops 6 short
    // of the right edge: 24 to 94 in an area 100 wide.
    g.drawText (text, juce::Rectangle<int> (x + 24, y, juce::jmax (0, w - 30), h),
                juce::Justification::centredLeft, true);
}

juce::Font ZarnLookAndFeel::getPopupMenuFont()
{
    // JUCE also measures item widths with this font, so drawPopupMenuItem must draw with the same
    // one or text may no longer fit the menu.
    return theme::monoSemi (12.0f);
}

//==============================================================================
void ZarnLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto box = halfInset (width, height);
    g.setColour (theme::ink95);
    g.fillRect (box);
    g.setColour (theme::ink70);
    g.drawRect (box, 1.0f);

    const auto w = static_cast<float> (width);
    const auto midY = static_cast<float> (height) / 2.0f;
    juce::Path arrow;
    // The arrow points down, 8 wide and 6 high, and hangs from the right edge: in a box 120 wide
    // it spans 103 to 111 with its tip at 107.
    arrow.addTriangle (w - 17.0f, midY - 2.5f, w - 9.0f, midY - 2.5f, w - 13.0f, midY + 3.5f);
    g.setColour (theme::goldC);
    g.fillPath (arrow);
}

juce::Font ZarnLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return theme::monoSemi (11.0f).withExtraKerningFactor (0.08f);
}

void ZarnLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (8, 1, box.getWidth() - 22, box.getHeight() - 2);
    // When painted, the label's font passes through getLabelFont, so an upright font higher than
    // 13 set here would be cut down there.
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
juce::Font ZarnLookAndFeel::getLabelFont (juce::Label& label)
{
    // A label's own font only picks the face (italic or not), the height and the kerning.
    const auto own = label.getFont();

    // Italic labels keep their full height but not their kerning, while upright ones are capped: a
    // height of 20 stays 20 in italic and becomes 13 in mono.
    if (own.isItalic())
        return theme::serifItalic (own.getHeight());

    return theme::monoSemi (juce::jmin (own.getHeight(), 13.0f)).withExtraKerningFactor (own.getExtraKerningFactor());
}

//==============================================================================
void ZarnLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float position, float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> area (static_cast<float> (x) + 2.0f, static_cast<float> (y) + 2.0f,
                                       static_cast<float> (juce::jmax (0, width - 4)),
                                       static_cast<float> (juce::jmax (0, height - 4)));
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    const auto diameter = juce::jmin (area.getWidth(), area.getHeight());
    const auto radius = diameter / 2.0f;
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto arcRadius = radius - 2.0f;
    // The line is 6.5 % of the diameter but at least 3, so small knobs keep a readable ring: a
    // diameter of 60 gives 3.9, one of 40 gives 3 instead of 2.6.
    const auto lineWidth = juce::jmax (0.065f * diameter, 3.0f);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (theme::ink70);
    g.strokePath (track, roundStroke (lineWidth));

    // Position is the slider's 0..1 proportion. With angles from 1.2 pi to 2.8 pi, 0.5 gives 2 pi,
    // which points straight up.
    const auto valueAngle = startAngle + position * (endAngle - startAngle);
    juce::Path value;
    value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, valueAngle, true);
    // The glow is the same arc, 3 units wider and faint, and must be stroked before the solid arc
    // or it would tint it.
    g.setColour (fill.withAlpha (0.28f));
    g.strokePath (value, roundStroke (lineWidth + 3.0f));
    g.setColour (fill);
    g.strokePath (value, roundStroke (lineWidth));

    const auto k = 0.72f * radius;
    // A radial gradient lit from above: its centre sits half a cap radius over the middle, and the
    // darkest colour is reached at the cap's bottom edge, 1.5 k away.
    g.setGradientFill (juce::ColourGradient (theme::ink80, cx, cy - 0.5f * k, theme::ink95, cx, cy + k, true));
    g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);
    g.setColour (theme::ink70);
    g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 1.0f);

    const auto sinV = std::sin (valueAngle);
    const auto cosV = std::cos (valueAngle);
    g.setColour (theme::paper.withMultipliedAlpha (slider.isEnabled() ? 1.0f : 0.4f));
    // JUCE measures these angles clockwise from the top, hence sine for x and minus cosine for y.
    // The pointer runs from 0.15 to 0.88 of the cap's radius, so it touches neither centre nor
    // rim.
    g.drawLine (cx + 0.15f * k * sinV, cy - 0.15f * k * cosV, cx + 0.88f * k * sinV, cy - 0.88f * k * cosV, 2.0f);
}

juce::Label* ZarnLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The slider takes ownership of the returned label. Font and colours are set after the base
    // call so that they replace what it chose.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (theme::mono (10.5f));
    label->setJustificationType (juce::Justification::centred);

    // The text editor ids are handed on to the editor while a value is typed.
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
        label->setColour (id, colour);
    return label;
}

//==============================================================================
void ZarnLookAndFeel::drawCornerResizer (juce::Graphics& g, int width, int height, bool mouseOver, bool dragging)
{
    const auto s = static_cast<float> (juce::jmin (width, height));
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.setColour (theme::goldC.withAlpha (dragging ? 1.0f : (mouseOver ? 0.85f : 0.5f)));

    for (int k = 1; k <= 3; ++k)
    {
        // The three strokes cut the corner at a quarter, half and three quarters of the shorter
        // side: 4, 8 and 12 units for a grip of 16 by 16.
        const auto reach = 0.25f * static_cast<float> (k) * s;
        g.strokePath (theme::wobblyLine ({ w - reach, h - 1.5f }, { w - 1.5f, h - reach }, 40 + k, 0.5f, 4.0f),
                      roundStroke (1.4f));
    }
}

//==============================================================================
juce::Typeface::Ptr ZarnLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The order decides mixed cases: an italic font of the title family gets the italic face, and
    // a bold one of that family still gets the title face.
    if (font.isItalic())
        return theme::tfSerifItalic();

    if (font.getTypefaceName() == theme::tfDisplay()->getName())
        return theme::tfDisplay();

    return font.isBold() ? theme::tfMonoSemi() : theme::tfMono();
}
