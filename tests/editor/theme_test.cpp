/*
 * Pins down the theme's colours and fonts, so that an accidental change of either fails a test.
 * The colour tests compare the constants with literal values, with one another and by brightness.
 * Most font tests walk one table that pairs each font maker with the function giving its typeface,
 * and check that both lead to the same shared object. The last test looks beneath the theme, at
 * the font files built into the program.
 */
#include "Theme.h"
#include "PixelChecks.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
struct NamedColour
{
    const char* name;
    juce::Colour colour;
    // Alpha comes first, so the leading ff is what makes a colour opaque.
    juce::uint32 argb;
};

TEST (Palette, EveryColourHasItsValue)
{
    // A second copy of the palette, kept by hand: a deliberate colour change must be repeated
    // here, and for an aliased colour in both its rows.
    const NamedColour palette[] = {
        { "ink", theme::ink, 0xff180d17 },           { "ink95", theme::ink95, 0xff0f070e },
        { "ink90", theme::ink90, 0xff241a23 },       { "ink80", theme::ink80, 0xff2d2030 },
        { "ink70", theme::ink70, 0xff31242f },       { "ink40", theme::ink40, 0xff6e5f6b },
        { "ink20", theme::ink20, 0xffb0a3ad },       { "paper", theme::paper, 0xfff7f3eb },
        { "goldC", theme::goldC, 0xffe9b94d },       { "goldLite", theme::goldLite, 0xfff0cd79 },
        { "goldDim", theme::goldDim, 0xffba8323 },   { "pink", theme::pink, 0xffef45a0 },
        { "pinkLite", theme::pinkLite, 0xfffd6db4 }, { "pinkDeep", theme::pinkDeep, 0xffca2986 },
        { "violet", theme::violet, 0xff6f2eac },     { "violetDeep", theme::violetDeep, 0xff3d1a5e },
        { "crimson", theme::crimson, 0xffef45a0 },   { "verdigris", theme::verdigris, 0xfff7f3eb },
        { "accent", theme::accent, 0xfff5793a },     { "accentDim", theme::accentDim, 0xffc2551f },
        { "window", theme::window, 0xff180d17 },     { "inset", theme::inset, 0xff0f070e },
    };

    for (const auto& c : palette)
    {
        EXPECT_EQ (c.colour.getARGB(), c.argb) << c.name;
        EXPECT_TRUE (c.colour.isOpaque()) << c.name;
    }
}

TEST (Palette, AliasesShareTheirValues)
{
    EXPECT_EQ (theme::window, theme::ink);
    EXPECT_EQ (theme::inset, theme::ink95);
    EXPECT_EQ (theme::crimson, theme::pink);
    EXPECT_EQ (theme::verdigris, theme::paper);
}

TEST (Palette, InksRunFromDarkestToLightest)
{
    const juce::Colour inks[] = { theme::ink95, theme::ink, theme::ink90, theme::ink80,
                                  theme::ink70, theme::ink40, theme::ink20 };
    // Each ink is compared with the one before it. The comparison is strict, so two equally bright
    // neighbours fail as well.
    for (size_t i = 1; i < std::size (inks); ++i)
        EXPECT_LT (inks[i - 1].getPerceivedBrightness(), inks[i].getPerceivedBrightness()) << i;
}

//==============================================================================
struct Face
{
    const char* name;
    juce::Font (*make) (float);
    // A plain function pointer, so a row can be recognised by comparing it, as the italic check
    // below does.
    juce::Typeface::Ptr (*typeface)();
    const char* family;
    // Tells mono from monoSemi, which share the family Space Mono.
    const char* style;
};

const Face faces[] = {
    { "mono", theme::mono, theme::tfMono, "Space Mono", "Regular" },
    { "monoSemi", theme::monoSemi, theme::tfMonoSemi, "Space Mono", "Bold" },
    { "display", theme::display, theme::tfDisplay, "Anton", "Regular" },
    { "serifItalic", theme::serifItalic, theme::tfSerifItalic, "Barlow Condensed", "Italic" },
};

TEST (Fonts, EachFaceIsItsEmbeddedFont)
{
    for (const auto& face : faces)
    {
        const auto typeface = face.typeface();
        // Stops the test on null, because the next lines dereference the typeface.
        ASSERT_NE (typeface, nullptr) << face.name;
        EXPECT_EQ (typeface->getName(), face.family) << face.name;
        EXPECT_EQ (typeface->getStyle(), face.style) << face.name;
    }
}

TEST (Fonts, TypefacesAreMadeOnceAndShared)
{
    for (const auto& face : faces)
    {
        // Compares addresses, not contents: two calls must hand out one object.
        EXPECT_EQ (face.typeface().get(), face.typeface().get()) << face.name;

        const auto a = face.make (14.0f);
        const auto b = face.make (14.0f);
        EXPECT_EQ (a, b) << face.name;
        // Equal fonts could still resolve to separate typefaces, so each is traced back to the
        // shared one.
        EXPECT_EQ (a.getTypefacePtr().get(), face.typeface().get()) << face.name;
        EXPECT_EQ (b.getTypefacePtr().get(), face.typeface().get()) << face.name;
    }
}

TEST (Fonts, FacesTakeTheHeightAndNothingElse)
{
    for (const auto& face : faces)
        for (auto height : { 9.2f, 11.0f, 13.0f, 40.0f })
        {
            const auto f = face.make (height);
            // The 9.2 in the list would fail if heights were rounded to whole pixels.
            EXPECT_FLOAT_EQ (f.getHeight(), height) << face.name;
            EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.0f) << face.name;
            EXPECT_FLOAT_EQ (f.getHorizontalScale(), 1.0f) << face.name;
            EXPECT_FALSE (f.isUnderlined()) << face.name;
            // True for the serifItalic row alone, so the other three faces must not be italic.
            EXPECT_EQ (f.isItalic(), face.typeface == theme::tfSerifItalic) << face.name;
        }
}

TEST (Fonts, MonoSemiIsTheBoldWeight)
{
    // No bold flag is passed, so the weight has to come from the face itself.
    const auto f = theme::monoSemi (11.0f);
    EXPECT_EQ (f.getTypefaceName(), "Space Mono");
    EXPECT_TRUE (f.isBold());
    EXPECT_FLOAT_EQ (f.getHeight(), 11.0f);
}

TEST (Fonts, EveryFaceDrawsText)
{
    for (const auto& face : faces)
    {
        const auto image = paintImage (120, 40, [&] (juce::Graphics& g)
        {
            g.setColour (theme::paper);
            g.setFont (face.make (24.0f));
            g.drawText ("Pa9", 0, 0, 120, 40, juce::Justification::centred, false);
        });
        // Nothing but the text is drawn, with no background fill, so any inked pixel is enough to
        // pass.
        EXPECT_FALSE (isTransparent (image)) << face.name;
    }
}

TEST (Fonts, ResourcesKeepTheirFileNames)
{
    // The lookup name is the file name without its hyphen and with an underscore for the dot.
    // Barlow Condensed Regular is checked although the table of faces has no row for it.
    const std::pair<const char*, const char*> resources[] = {
        { "AntonRegular_ttf", "Anton-Regular.ttf" },
        { "BarlowCondensedRegular_ttf", "BarlowCondensed-Regular.ttf" },
        { "BarlowCondensedItalic_ttf", "BarlowCondensed-Italic.ttf" },
        { "SpaceMonoRegular_ttf", "SpaceMono-Regular.ttf" },
        { "SpaceMonoBold_ttf", "SpaceMono-Bold.ttf" },
    };

    for (const auto& [resource, file] : resources)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resource, size);
        // An unknown name gives a null pointer, which must end the test before the first bytes are
        // read below.
        ASSERT_NE (data, nullptr) << resource;
        EXPECT_GT (size, 50000) << resource;
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (resource), file);
        // A TrueType file starts with the sfnt version 1.0.
        EXPECT_EQ (juce::ByteOrder::bigEndianInt (data), 0x00010000u) << resource;
    }
}
} // namespace
