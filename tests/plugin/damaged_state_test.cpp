/*
 * Feeds hand-built value-tree bytes to readSavedTree and to a processor's restore, then checks
 * what was accepted, clamped, dropped or refused. Bytes writes the format field by field, so a
 * test can state counts and sizes that do not match what follows. A refused input must leave the
 * processor's parameter values as they were, while a readable one with unusable parts must lose
 * just those parts. The later tests turn to saving: a state that has been restored and saved once
 * must give identical bytes the next time round. A new processor is built for each case, so
 * nothing carries over between cases.
 */
#include "ChopZarnProcessor.h"
#include "ParameterIds.h"
#include "StateTestUtils.h"
#include "StateBytes.h"

#include <gtest/gtest.h>

// Saved states as a damaged project or a hostile file hands them back: every input is
// built here byte by byte, in the framework's binary value-tree format.
namespace
{
using statetest::allValues;
using statetest::restore;
using statetest::save;


/** Bytes in the framework's value-tree format, written field by field. */
struct Bytes
{
    // The methods append here in call order and return *this, so a chain has to follow the
    // format's own order: type, property count, properties, child count, children.
    juce::MemoryOutputStream out;

    // The extra byte is the terminating zero, which is how the format ends type and property
    // names.
    Bytes& text (const char* s) { out.write (s, std::strlen (s) + 1); return *this; }
    // Writes bytes with no length or terminator added, for fields that the other methods could not
    // get wrong.
    Bytes& raw (std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            out.writeByte ((char) b);
        return *this;
    }
    // The framework's compressed integer is a length byte followed by that many little-endian
    // bytes, with the length byte's top bit as the sign. So 5 becomes 01 05, and 0 is the single
    // byte 00.
    Bytes& count (int n) { out.writeCompressedInt (n); return *this; }
    // A value starts with its size, which includes the one-byte type marker: 1 + 8 bytes for a
    // double makes 9.
    Bytes& number (double v) { count (9).raw ({ 4 }); out.writeDouble (v); return *this; }
    // Marker 1 and a four-byte int, so the size is 5.
    Bytes& integer (int v) { count (5).raw ({ 1 }); out.writeInt (v); return *this; }
    // The size covers the marker and the closing zero as well as the text: "bpm" has 3 characters
    // and is written with size 5.
    Bytes& string (const char* s) { count ((int) std::strlen (s) + 2).raw ({ 5 }); return text (s); }
    /** A node with the given properties already written by the caller: type and count only. */
    Bytes& node (const char* type, int numProperties) { return text (type).count (numProperties); }
    /** A PARAM child with its id and a double value, no children. */
    Bytes& param (const char* id, double value) { return node ("PARAM", 2).text ("id").string (id).text ("value").number (value).count (0); }

    // Returns a copy, so a chain may start from a temporary Bytes() and the block outlives it.
    juce::MemoryBlock block() const { return out.getMemoryBlock(); }
};

// Builds a root with a single chain of `levels` nodes below it. A node's child count is the last
// thing before its children, so a flat loop can write the nesting without recursing. The last node
// closes the chain with a count of 0; levels must be at least 1, because the root already
// announces one child.
juce::MemoryBlock nested (int levels)
{
    Bytes b;
    b.node ("CHOPZARN", 0).count (1);
    for (int i = 0; i < levels; ++i)
        b.node ("c", 0).count (i + 1 < levels ? 1 : 0);
    return b.block();
}

TEST (DamagedState, CountsAndSizesBeyondTheBytesAreRefusedAtOnce)
{
    struct Case { const char* what; juce::MemoryBlock bytes; };
    std::vector<Case> cases;
    // 14 bytes: a property count of 2^31-1
    cases.push_back ({ "property count", Bytes().text ("CHOPZARN").raw ({ 4, 0xff, 0xff, 0xff, 0x7f }).block() });
    // 21 bytes: one property whose value is an array of 2^31-1 elements
    cases.push_back ({ "array length", Bytes().text ("CHOPZARN").count (1).text ("a").count (6).raw ({ 7, 4, 0xff, 0xff, 0xff, 0x7f }).block() });
    // The four bytes are little-endian, 0x5f5e0000, which announces about 1.6 billion children
    // with none following.
    cases.push_back ({ "child count", Bytes().text ("CHOPZARN").count (0).raw ({ 4, 0x00, 0x00, 0x5e, 0x5f }).block() });
    // The value claims 2^31-1 bytes, yet only its type marker follows.
    cases.push_back ({ "value size", Bytes().text ("CHOPZARN").count (1).text ("a").raw ({ 4, 0xff, 0xff, 0xff, 0x7f, 8 }).block() });
    // 0x81 is a length of one byte with the sign bit set, so the property count reads as -1.
    cases.push_back ({ "negative count", Bytes().text ("CHOPZARN").raw ({ 0x81, 1 }).block() });
    // A length of 5 is more than the four bytes an int can hold.
    cases.push_back ({ "five-byte count", Bytes().text ("CHOPZARN").raw ({ 5, 1, 0, 0, 0, 0 }).block() });
    cases.push_back ({ "unterminated name", Bytes().text ("CHOPZARN").count (1).raw ({ 'a', 'b' }).block() });
    // Size 3 leaves two bytes after the int marker, where an int needs four.
    cases.push_back ({ "int of the wrong size", Bytes().text ("CHOPZARN").count (1).text ("gateSteps").count (3).raw ({ 1, 1, 1 }).count (0).block() });
    // The value ends after 'b'. The zero that comes next is the child count, so a reader that ran
    // past the stated size would take it for the terminator.
    cases.push_back ({ "text without its zero", Bytes().text ("CHOPZARN").count (1).text ("vocalPath").count (3).raw ({ 5, 'a', 'b' }).count (0).block() });
    cases.push_back ({ "20,000 levels", nested (20000) });
    cases.push_back ({ "10,000 levels", nested (10000) });

    for (const auto& c : cases)
    {
        // The reader is checked on its own first, then the same bytes go through a whole
        // processor.
        EXPECT_FALSE (readSavedTree (c.bytes.getData(), c.bytes.getSize()).isValid()) << c.what;

        ChopZarnProcessor p;
        // Set before the snapshot, so the comparison covers a value that was changed and not just
        // a new processor's own.
        p.apvts.getParameter (ids::pitch)->setValueNotifyingHost (0.25f);
        const auto before = allValues (p);
        restore (p, c.bytes);
        EXPECT_EQ (allValues (p), before) << c.what;
        // The state tree holds one PARAM child per parameter. Adding a parameter changes this 20,
        // here and in the two other tests that expect it.
        EXPECT_EQ (p.apvts.state.getNumChildren(), 20) << c.what;
    }
}

TEST (DamagedState, ShallowNestingAndTrailingBytesStillRead)
{
    // Five nodes in all: the root and four below it. The first "c" announces a child of its own
    // but must read back with none.
    const auto four = nested (4);
    const auto tree = readSavedTree (four.getData(), four.getSize());
    ASSERT_TRUE (tree.isValid());
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0) << "only the root's own children are built";

    ChopZarnProcessor p;
    auto bytes = save (p);
    // The 6 bytes are 01, 02 and "junk", without the literal's closing zero. The escape ends at
    // 'j' because that is not a hex digit.
    bytes.append ("\x01\x02junk", 6);
    EXPECT_TRUE (readSavedTree (bytes.getData(), bytes.getSize()).isValid());
}

TEST (DamagedState, ReaderMatchesTheFrameworkOnEverythingItWrites)
{
    juce::ValueTree tree ("CHOPZARN");
    tree.setProperty ("vocalPath", juce::String::fromUTF8 ("/t\xc3\xa4ke/\xe2\x99\xaa.wav"), nullptr);
    tree.setProperty ("gateSteps", 18705, nullptr);
    // Too large for 32 bits, so it is written as a 64-bit integer. The cast applies before the
    // shift, which would overflow a plain int.
    tree.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("yes", true, nullptr);
    tree.setProperty ("empty", juce::String(), nullptr);
    tree.setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    tree.setProperty ("blob", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", "pitch", nullptr).setProperty ("value", -3.0, nullptr);
    child.appendChild (juce::ValueTree ("deeper"), nullptr);
    tree.appendChild (child, nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto read = readSavedTree (out.getData(), out.getDataSize());
    ASSERT_TRUE (read.isValid());
    for (const char* name : { "vocalPath", "gateSteps", "big", "yes", "empty" })
        EXPECT_EQ (read.getProperty (name), tree.getProperty (name)) << name;
    // Arrays and binary data are left out without failing the read. Both are written before the
    // child count, so they have to be stepped over exactly for the child below to be found.
    EXPECT_FALSE (read.hasProperty ("list"));
    EXPECT_FALSE (read.hasProperty ("blob"));
    ASSERT_EQ (read.getNumChildren(), 1);
    EXPECT_EQ (read.getChild (0).getProperty ("value"), juce::var (-3.0));
}

TEST (DamagedState, TextThatIsNotUtf8IsRefused)
{
    struct Case { const char* what; std::vector<int> bytes; };
    // The overlong forms spell zero in two bytes and '/' (0x2f) in three. ED A0 80 would be
    // U+D800, and F4 90 80 80 would be U+110000, one past the last code point. E9 announces a
    // three-byte sequence, but 't' cannot continue it.
    const std::vector<Case> cases {
        { "stray continuation", { 'p', 0x80 } }, { "overlong zero", { 0xc0, 0x80 } },
        { "overlong slash", { 0xe0, 0x80, 0xaf } }, { "surrogate", { 0xed, 0xa0, 0x80 } },
        { "beyond U+10FFFF", { 0xf4, 0x90, 0x80, 0x80 } }, { "cut short", { 'a', 0xe2, 0x99 } },
        { "latin-1", { 'p', 0xe9, 't' } },
    };
    for (const auto& c : cases)
    {
        Bytes idBytes;
        for (int b : c.bytes)
            idBytes.raw ({ b });
        const auto name = idBytes.block();
        EXPECT_FALSE (isValidUtf8 (static_cast<const char*> (name.getData()), name.getSize())) << c.what;

        // As a PARAM child's id, right where a parameter's id would be.
        Bytes state;
        state.node ("CHOPZARN", 0).count (1).node ("PARAM", 2).text ("id");
        // The size is worked out by hand as in string(): two text bytes give 4, for the marker,
        // the text and the zero written after the loop.
        state.count ((int) c.bytes.size() + 2).raw ({ 5 });
        for (int b : c.bytes)
            state.raw ({ b });
        state.raw ({ 0 }).text ("value").number (0.0).count (0);

        ChopZarnProcessor p;
        restore (p, state.block());
        EXPECT_FLOAT_EQ (p.parameterValue (ids::pitch), 5.0f) << c.what;
    }
    // Three-, four- and two-byte characters with two spaces between them: 3 + 1 + 4 + 1 + 2 = 11
    // bytes.
    EXPECT_TRUE (isValidUtf8 ("\xe2\x99\xaa \xf0\x9f\x8e\xa4 \xc3\xa4", 11));
}

TEST (DamagedState, OnlyParamChildrenSetParametersAndOnlyWithinTheirRanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Bytes b;
    // Must equal the number of children written below, or the whole state would be malformed and
    // the cases would not be tested one by one.
    b.node ("CHOPZARN", 0).count (9);
    // A child of another type carrying parameter ids: the framework would bind it.
    b.node ("OTHER", 2).text ("id").string ("bpm").text ("value").number (nan).count (0);
    b.node ("X", 2).text ("id").string ("master").text ("value").number (-20.0).count (0);
    b.param ("hpf", nan);                 // not a number: its default
    b.param ("pump", -std::numeric_limits<double>::infinity()); // the nearest end of its range
    b.param ("pitch", 99.0);              // beyond its range
    b.param ("drive", 0.75);              // fine
    b.param ("drive", 0.1);               // a second child for the same id
    b.node ("PARAM", 2).text ("id").string ("room").text ("value").string ("0.9").count (0); // text, not a number
    b.node ("PARAM", 2).text ("id").string ("tight").text ("value").integer (1).count (0);  // an int is a number

    ChopZarnProcessor p;
    restore (p, b.block());
    // 135 here, and 250 and 0.15 below, are what these parameters hold when the state offers no
    // usable value for them.
    EXPECT_FLOAT_EQ (p.parameterValue (ids::bpm), 135.0f);
    EXPECT_FLOAT_EQ (p.parameterValue (ids::pump), 0.0f);
    EXPECT_FLOAT_EQ (p.parameterValue (ids::master), 0.0f);
    EXPECT_FLOAT_EQ (p.masterTarget.load(), 1.0f);
    EXPECT_FLOAT_EQ (p.parameterValue (ids::hpf), 250.0f);
    EXPECT_FLOAT_EQ (p.parameterValue (ids::pitch), 5.0f);
    // The first of the two "drive" children wins: 0.75, not 0.1.
    EXPECT_FLOAT_EQ (p.parameterValue (ids::drive), 0.75f);
    EXPECT_FLOAT_EQ (p.parameterValue (ids::room), 0.15f);
    EXPECT_FLOAT_EQ (p.parameterValue (ids::tight), 1.0f);

    // Nothing foreign is kept, and what is saved holds no NaN.
    const auto saved = save (p);
    // Read with the framework's own reader, because readSavedTree drops things itself and could
    // hide what was really saved.
    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_EQ (tree.getNumChildren(), 20);
    for (const auto& child : tree)
    {
        EXPECT_TRUE (child.hasType ("PARAM"));
        EXPECT_TRUE (std::isfinite ((double) child.getProperty ("value"))) << child.getProperty ("id").toString();
    }
}

TEST (DamagedState, OnlyKnownPropertiesOfTheirKindAreKept)
{
    struct Case { const char* what; juce::MemoryBlock bytes; int mask; const char* path; };
    // Wraps the written properties in a childless root; count must match the number of properties
    // the callback writes.
    auto root = [] (auto writeProperties, int count)
    {
        Bytes b;
        b.node ("CHOPZARN", count);
        writeProperties (b);
        b.count (0);
        return b.block();
    };
    // A grid keeps its low 16 bits: 131071 is 0x1ffff and becomes 65535. NaN and 1.0e300 leave the
    // mask at 18705, as when no grid is given, while text that is no number gives 0, an empty
    // grid.
    const std::vector<Case> cases {
        { "both", root ([] (Bytes& b) { b.text ("gateSteps").integer (21845).text ("vocalPath").string ("/no/such.wav"); }, 2), 21845, "/no/such.wav" },
        { "grid as a double", root ([] (Bytes& b) { b.text ("gateSteps").number (17476.0); }, 1), 17476, "" },
        { "grid high bits", root ([] (Bytes& b) { b.text ("gateSteps").integer (0x7fff0000 | 4369); }, 1), 4369, "" },
        { "grid NaN", root ([] (Bytes& b) { b.text ("gateSteps").number (std::numeric_limits<double>::quiet_NaN()); }, 1), 18705, "" },
        { "grid huge", root ([] (Bytes& b) { b.text ("gateSteps").number (1.0e300); }, 1), 18705, "" },
        { "grid as text", root ([] (Bytes& b) { b.text ("gateSteps").string ("21845"); }, 1), 21845, "" },
        { "grid as text, high bits", root ([] (Bytes& b) { b.text ("gateSteps").string ("131071"); }, 1), 65535, "" },
        { "grid as other text", root ([] (Bytes& b) { b.text ("gateSteps").string ("eighths"); }, 1), 0, "" },
        { "path as a number", root ([] (Bytes& b) { b.text ("vocalPath").number (3.0); }, 1), 18705, "" },
        { "unknown", root ([] (Bytes& b) { b.text ("extra").integer (1); }, 1), 18705, "" },
    };
    for (const auto& c : cases)
    {
        ChopZarnProcessor p;
        restore (p, c.bytes);
        EXPECT_EQ (chop::stepsToMask (p.gateSteps), c.mask) << c.what;
        EXPECT_EQ (p.apvts.state.getProperty ("vocalPath").toString(), c.path) << c.what;
        EXPECT_FALSE (p.apvts.state.hasProperty ("extra")) << c.what;
        // Whatever type the grid arrived as, the state may hold it as an int or not at all.
        const auto steps = p.apvts.state.getProperty ("gateSteps");
        EXPECT_TRUE (steps.isVoid() || steps.isInt()) << c.what;
    }
}

TEST (DamagedState, OneRoundTripSettlesAnyState)
{
    Bytes b;
    // Bit 16 is set above the mask 21845, so the first restore has something to trim.
    b.node ("CHOPZARN", 3).text ("vocalPath").string ("/no/such/take.wav").text ("junk").number (1.0)
        .text ("gateSteps").integer (0x10000 | 21845);
    b.count (5);
    b.param ("room", 0.8);
    b.node ("OTHER", 1).text ("id").string ("bpm").count (0);
    b.param ("pitch", std::numeric_limits<double>::infinity());
    b.param ("bpm", 150.25);               // between two legal steps
    b.node ("PARAM", 3).text ("id").string ("bright").text ("value").number (0.2).text ("extra").integer (7).count (1)
        .node ("inner", 0).count (0);

    ChopZarnProcessor first;
    restore (first, b.block());
    const auto once = save (first);

    // A second processor sees nothing but the saved bytes, so any difference comes from the save
    // and restore themselves.
    ChopZarnProcessor second;
    restore (second, once);
    EXPECT_EQ (allValues (second), allValues (first));
    EXPECT_EQ (chop::stepsToMask (second.gateSteps), chop::stepsToMask (first.gateSteps));
    const auto twice = save (second);
    // Compares bytes, so the order of properties and children has to settle too, not just their
    // values.
    EXPECT_EQ (twice, once) << juce::ValueTree::readFromData (once.getData(), once.getSize()).toXmlString()
                            << juce::ValueTree::readFromData (twice.getData(), twice.getSize()).toXmlString();
}

TEST (DamagedState, AValidStateSavesToTheSameBytes)
{
    ChopZarnProcessor a;
    a.apvts.getParameter (ids::hpf)->setValueNotifyingHost (0.6f);
    a.apvts.getParameter (ids::pattern)->setValueNotifyingHost (0.5f);
    // Goes straight into the state tree, so the path is there to be saved although no such file is
    // loaded.
    a.apvts.state.setProperty ("vocalPath", "/no/such/take.wav", nullptr);
    a.apvts.state.setProperty ("gateSteps", 4369, nullptr);
    const auto saved = save (a);

    ChopZarnProcessor b;
    restore (b, saved);
    // Unlike the round trip above, the very first save has to survive unchanged here, since
    // nothing in it needs correcting.
    EXPECT_EQ (save (b), saved);
}

TEST (DamagedState, LargestPlausibleStateIsReadWhole)
{
    // A root with as many children as a state may hold, each with a long text: read and
    // dropped without trouble. One more child and the state is refused.
    auto wide = [] (int children)
    {
        Bytes b;
        b.node ("CHOPZARN", 0).count (children);
        // With this text a child takes 4,019 bytes, so 1023 of them come to about 4.1 MB.
        const std::string longText (4000, 'x');
        for (int i = 0; i < children; ++i)
            b.node ("PARAM", 1).text ("note").string (longText.c_str()).count (0);
        return b.block();
    };
    const auto fits = wide (1023);
    EXPECT_EQ (readSavedTree (fits.getData(), fits.getSize()).getNumChildren(), 1023);
    const auto tooMany = wide (1024);
    EXPECT_FALSE (readSavedTree (tooMany.getData(), tooMany.getSize()).isValid());

    ChopZarnProcessor p;
    restore (p, fits);
    // The PARAM children here carry no id, so none of them may end up in the processor's state.
    EXPECT_EQ (p.apvts.state.getNumChildren(), 20);
}

} // namespace
