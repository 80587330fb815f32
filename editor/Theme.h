#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's palette and its four font faces, made from the fonts compiled into the plug-in. */
namespace theme
{
// Inks run from darkest to lightest: ink95, ink, ink90, ink80, ink70, ink40, ink20.
inline const juce::Colour ink        { 0xff180d17u };
inline const juce::Colour ink95      { 0xff0f070eu };
inline const juce::Colour ink90      { 0xff241a23u };
inline const juce::Colour ink80      { 0xff2d2030u };
inline const juce::Colour ink70      { 0xff31242fu };
inline const juce::Colour ink40      { 0xff6e5f6bu };
inline const juce::Colour ink20      { 0xffb0a3adu };
inline const juce::Colour paper      { 0xfff7f3ebu };
inline const juce::Colour goldC      { 0xffe9b94du };
inline const juce::Colour goldLite   { 0xfff0cd79u };
inline const juce::Colour goldDim    { 0xffba8323u };
inline const juce::Colour pink       { 0xffef45a0u };
inline const juce::Colour pinkLite   { 0xfffd6db4u };
inline const juce::Colour pinkDeep   { 0xffca2986u };
inline const juce::Colour violet     { 0xff6f2eacu };
inline const juce::Colour violetDeep { 0xff3d1a5eu };
// The next four share their value with another name on purpose: crimson is a pink,
// verdigris an off-white; window and inset are the plain and the darkest ink.
inline const juce::Colour crimson    { 0xffef45a0u };
inline const juce::Colour verdigris  { 0xfff7f3ebu };
inline const juce::Colour accent     { 0xfff5793au };
inline const juce::Colour accentDim  { 0xffc2551fu };
inline const juce::Colour window     { 0xff180d17u };
inline const juce::Colour inset      { 0xff0f070eu };

/** Space Mono Regular, parsed once for the life of the program. */
juce::Typeface::Ptr tfMono();
/** Space Mono Bold, parsed once for the life of the program. */
juce::Typeface::Ptr tfMonoSemi();
/** Anton Regular, parsed once for the life of the program. */
juce::Typeface::Ptr tfDisplay();
/** Barlow Condensed Italic, parsed once for the life of the program. */
juce::Typeface::Ptr tfSerifItalic();

/** Space Mono Regular at the given font height. */
juce::Font mono (float height);
/** Space Mono Bold at the given font height (no semi-bold weight is embedded). */
juce::Font monoSemi (float height);
/** Anton Regular, the title face, at the given font height. */
juce::Font display (float height);
/** Barlow Condensed Italic (a condensed sans italic) at the given font height. */
juce::Font serifItalic (float height);
} // namespace theme
