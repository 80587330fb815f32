#include "StateBytes.h"

#include <cstring>
#include <limits>

namespace
{
// Far above anything the plug-in writes (a root, twenty children, three properties at most),
// and low enough that building what passes takes microseconds.
constexpr int maxDepth = 8;
constexpr int maxNodes = 1024;
constexpr int maxPropertiesPerNode = 64;

// The framework's var markers (juce_Variant.cpp).
enum Marker : juce::uint8
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
};

class Reader
{
public:
    Reader (const juce::uint8* bytes, size_t size) : at (bytes), left (size) {}

    size_t remaining() const noexcept { return left; }

    bool skip (size_t n) noexcept
    {
        if (n > left)
            return false;
        at += n;
        left -= n;
        return true;
    }

    bool byte (juce::uint8& out) noexcept
    {
        if (left == 0)
            return false;
        out = *at;
        return skip (1);
    }

    template <typename T>
    bool littleEndian (T& out) noexcept
    {
        if (left < sizeof (T))
            return false;
        juce::uint64 bits = 0;
        for (size_t i = 0; i < sizeof (T); ++i)
            bits |= (juce::uint64) at[i] << (8 * i);
        if constexpr (sizeof (T) == 8)
            std::memcpy (&out, &bits, sizeof (T));
        else
        {
            const auto narrow = (juce::uint32) bits;
            std::memcpy (&out, &narrow, sizeof (T));
        }
        return skip (sizeof (T));
    }

    /** OutputStream::writeCompressedInt: a byte holding the length (1 to 4) and the sign,
        then the magnitude, little-endian. */
    bool compressedInt (int& out) noexcept
    {
        juce::uint8 head = 0;
        if (! byte (head))
            return false;
        const int length = head & 0x7f;
        if (length > 4 || left < (size_t) length)
            return false;
        juce::uint32 magnitude = 0;
        for (int i = 0; i < length; ++i)
            magnitude |= (juce::uint32) at[i] << (8 * i);
        skip ((size_t) length);
        if (magnitude > (juce::uint32) std::numeric_limits<int>::max())
            return false;
        out = (head & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
        return true;
    }

    /** A count that must be at least 0 and leave room for its items of at least minItemBytes. */
    bool count (int& out, size_t minItemBytes) noexcept
    {
        return compressedInt (out) && out >= 0 && (size_t) out <= left / minItemBytes;
    }

    /** A zero-terminated, non-empty UTF-8 text. */
    bool name (juce::String& out) noexcept
    {
        const auto* end = static_cast<const juce::uint8*> (std::memchr (at, 0, left));
        if (end == nullptr || end == at)
            return false;
        const auto length = (size_t) (end - at);
        if (! isValidUtf8 (reinterpret_cast<const char*> (at), length))
            return false;
        out = juce::String::fromUTF8 (reinterpret_cast<const char*> (at), (int) length);
        return skip (length + 1);
    }

    /** Takes the next n bytes as a reader of their own. */
    bool split (size_t n, Reader& part) noexcept
    {
        if (n > left)
            return false;
        part = Reader (at, n);
        return skip (n);
    }

private:
    const juce::uint8* at;
    size_t left;
};

/** var::readFromStream, checked: the size before each value must be exactly what the
    framework's reader consumes for it, or it would read on from the wrong place. */
bool readValue (Reader& in, juce::var& value, bool& keep, int depth)
{
    keep = false;
    int size = 0;
    if (! in.compressedInt (size) || size < 0)
        return false;
    if (size == 0)
    {
        value = juce::var();
        keep = true;
        return true;
    }

    Reader body (nullptr, 0);
    juce::uint8 marker = 0;
    if (! in.split ((size_t) size, body) || ! body.byte (marker))
        return false;

    switch (marker)
    {
        case markerInt:
        {
            juce::int32 v = 0;
            keep = body.littleEndian (v) && body.remaining() == 0;
            value = (int) v;
            return keep;
        }
        case markerInt64:
        {
            juce::int64 v = 0;
            keep = body.littleEndian (v) && body.remaining() == 0;
            value = v;
            return keep;
        }
        case markerDouble:
        {
            double v = 0;
            keep = body.littleEndian (v) && body.remaining() == 0;
            value = v;
            return keep;
        }
        case markerBoolTrue:
        case markerBoolFalse:
            value = marker == markerBoolTrue;
            keep = body.remaining() == 0;
            return keep;
        case markerString:
        {
            // The text and its terminating zero fill the rest exactly.
            juce::uint8 terminator = 1;
            if (body.remaining() == 1)
            {
                value = juce::String();
                keep = body.byte (terminator) && terminator == 0;
                return keep;
            }
            juce::String text;
            keep = body.name (text) && body.remaining() == 0;
            value = text;
            return keep;
        }
        case markerArray:
        {
            if (depth >= maxDepth)
                return false;
            int elements = 0;
            if (! body.count (elements, 1))
                return false;
            for (int i = 0; i < elements; ++i)
            {
                juce::var element;
                bool elementKept = false;
                if (! readValue (body, element, elementKept, depth + 1))
                    return false;
            }
            return body.remaining() == 0;
        }
        default:
            // Binary, undefined and markers this reader does not know: the framework skips
            // their bytes too. Never kept.
            return true;
    }
}

bool readNode (Reader& in, juce::ValueTree* build, int depth, int& nodes)
{
    juce::String type;
    int numProperties = 0;
    if (depth > maxDepth || ++nodes > maxNodes || ! in.name (type))
        return false;
    // name: at least one character and its zero; value: at least its size byte
    if (! in.count (numProperties, 3) || numProperties > maxPropertiesPerNode)
        return false;

    juce::ValueTree node;
    if (build != nullptr)
        node = juce::ValueTree (type);

    for (int i = 0; i < numProperties; ++i)
    {
        juce::String propertyName;
        juce::var value;
        bool keep = false;
        if (! in.name (propertyName) || ! readValue (in, value, keep, depth))
            return false;
        if (keep && node.isValid())
            node.setProperty (propertyName, value, nullptr);
    }

    int numChildren = 0;
    // a child: a type of at least one character and its zero, and two counts
    if (! in.count (numChildren, 4) || numChildren > maxNodes - nodes)
        return false;

    for (int i = 0; i < numChildren; ++i)
    {
        juce::ValueTree child;
        const bool buildChild = node.isValid() && depth == 0;
        if (! readNode (in, buildChild ? &child : nullptr, depth + 1, nodes))
            return false;
        if (buildChild)
            node.appendChild (child, nullptr);
    }

    if (build != nullptr)
        *build = node;
    return true;
}
} // namespace

bool isValidUtf8 (const char* text, size_t numBytes)
{
    const auto* s = reinterpret_cast<const juce::uint8*> (text);
    size_t i = 0;
    while (i < numBytes)
    {
        const juce::uint8 c = s[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        juce::uint32 point = 0, lowest = 0;
        if ((c & 0xe0) == 0xc0)      { extra = 1; point = c & 0x1fu; lowest = 0x80; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; point = c & 0x0fu; lowest = 0x800; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; point = c & 0x07u; lowest = 0x10000; }
        else
            return false;

        if (numBytes - i <= (size_t) extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const juce::uint8 next = s[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3fu);
        }
        if (point < lowest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

juce::ValueTree readSavedTree (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};
    Reader in (static_cast<const juce::uint8*> (data), numBytes);
    juce::ValueTree tree;
    int nodes = 0;
    if (! readNode (in, &tree, 0, nodes))
        return {};
    return tree;
}
