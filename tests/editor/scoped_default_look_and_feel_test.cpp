#include "ScopedDefaultLookAndFeel.h"
#include "ZarnLookAndFeel.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{
juce::LookAndFeel* currentDefault() { return &juce::LookAndFeel::getDefaultLookAndFeel(); }

TEST (ScopedDefaultLookAndFeel, InstallsAndPutsBackThePreviousDefault)
{
    auto* before = currentDefault();
    {
        ZarnLookAndFeel laf;
        ScopedDefaultLookAndFeel scope (laf);
        EXPECT_EQ (currentDefault(), &laf);
    }
    EXPECT_EQ (currentDefault(), before);
}

TEST (ScopedDefaultLookAndFeel, FontsWithoutATypefaceFindTheEmbeddedFacesMeanwhile)
{
    // Fonts that name no embedded face, as the framework's own widgets make them. Each is
    // made afresh: a font keeps the typeface it once found.
    const auto plain = [] { return juce::Font (13.0f); };
    const auto bold = [] { return juce::Font (13.0f, juce::Font::bold); };
    const auto italic = [] { return juce::Font (13.0f, juce::Font::italic); };
    {
        ZarnLookAndFeel laf;
        ScopedDefaultLookAndFeel scope (laf);
        EXPECT_EQ (plain().getTypefacePtr().get(), theme::tfMono().get());
        EXPECT_EQ (bold().getTypefacePtr().get(), theme::tfMonoSemi().get());
        EXPECT_EQ (italic().getTypefacePtr().get(), theme::tfSerifItalic().get());
    }

    // Afterwards the framework resolves them its own way again: no embedded face is kept.
    const auto after = plain().getTypefacePtr();
    EXPECT_NE (after.get(), theme::tfMono().get());
    EXPECT_NE (after.get(), theme::tfMonoSemi().get());
}

TEST (ScopedDefaultLookAndFeel, ClosingInAnyOrderLeavesNoDeadDefault)
{
    auto* before = currentDefault();

    // Two editors open; the first one closes first.
    {
        auto first = std::make_unique<ZarnLookAndFeel>();
        auto firstScope = std::make_unique<ScopedDefaultLookAndFeel> (*first);
        ZarnLookAndFeel second;
        ScopedDefaultLookAndFeel secondScope (second);

        firstScope.reset();
        first.reset();
        EXPECT_EQ (currentDefault(), &second); // the open editor keeps its faces
    }
    EXPECT_EQ (currentDefault(), before);

    // Two editors open; the second one closes first.
    {
        ZarnLookAndFeel first;
        ScopedDefaultLookAndFeel firstScope (first);
        {
            ZarnLookAndFeel second;
            ScopedDefaultLookAndFeel secondScope (second);
        }
        EXPECT_EQ (currentDefault(), &first);
    }
    EXPECT_EQ (currentDefault(), before);
}
} // namespace
