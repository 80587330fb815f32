// The JUCE modules linked into pelloran_juce_base bring their own sources;
// a static library still needs one file of its own.
namespace pelloran { int juceBaseAnchor = 0; }
