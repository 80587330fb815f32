#include "Theme.h"

#include "BinaryData.h"

namespace theme
{
namespace
{
// The byte counts are the embedded files' own, as the resource compiler writes them.
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

juce::Font faceOf (const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font (typeface).withHeight (height);
}
} // namespace

// Each typeface is parsed on first use and kept for the life of the program.
juce::Typeface::Ptr tfMono()
{
    static const auto typeface = makeTypeface (BinaryData::SpaceMonoRegular_ttf, BinaryData::SpaceMonoRegular_ttfSize);
    return typeface;
}
juce::Typeface::Ptr tfMonoSemi()
{
    static const auto typeface = makeTypeface (BinaryData::SpaceMonoBold_ttf, BinaryData::SpaceMonoBold_ttfSize);
    return typeface;
}
juce::Typeface::Ptr tfDisplay()
{
    static const auto typeface = makeTypeface (BinaryData::AntonRegular_ttf, BinaryData::AntonRegular_ttfSize);
    return typeface;
}
juce::Typeface::Ptr tfSerifItalic()
{
    static const auto typeface = makeTypeface (BinaryData::BarlowCondensedItalic_ttf, BinaryData::BarlowCondensedItalic_ttfSize);
    return typeface;
}

juce::Font mono (float height)        { return faceOf (tfMono(), height); }
juce::Font monoSemi (float height)    { return faceOf (tfMonoSemi(), height); }
juce::Font display (float height)     { return faceOf (tfDisplay(), height); }
juce::Font serifItalic (float height) { return faceOf (tfSerifItalic(), height); }
} // namespace theme
