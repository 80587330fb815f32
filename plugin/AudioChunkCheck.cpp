#include "AudioChunkCheck.h"

namespace
{
juce::uint32 tag (const char (&name)[5]) noexcept
{
    return juce::ByteOrder::littleEndianInt (name);
}

/** Reads whole fields of a chunk, in the file's own byte order, never past the chunk's end. */
class ChunkReader
{
public:
    ChunkReader (juce::InputStream& stream, juce::int64 start, juce::int64 size, bool bigEndian)
        : in (stream), end (start + size), big (bigEndian)
    {
        ok = in.setPosition (start);
    }

    juce::int64 left() const { return end - in.getPosition(); }
    bool good() const { return ok; }

    juce::uint32 u32() { return (juce::uint32) number (4); }
    juce::uint32 u16() { return (juce::uint32) number (2); }
    juce::uint32 u8() { return (juce::uint32) number (1); }

    void skip (juce::int64 n)
    {
        if (n < 0 || n > left())
            ok = false;
        else
            in.skipNextBytes (n);
    }

private:
    juce::uint64 number (int bytes)
    {
        juce::uint8 raw[4] = {};
        if (! ok || left() < bytes || in.read (raw, bytes) != bytes)
        {
            ok = false;
            return 0;
        }
        juce::uint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = big ? (v << 8) | raw[i] : v | ((juce::uint64) raw[i] << (8 * i));
        return v;
    }

    juce::InputStream& in;
    juce::int64 end;
    bool big;
    bool ok = true;
};

bool channelsUsable (juce::uint32 channels)
{
    return channels > 0 && channels <= (juce::uint32) maxVocalChannels;
}

// The list chunk's "adtl" entries: labels and notes hold an id, text entries 20 bytes of fields.
bool listFits (ChunkReader chunk)
{
    if (chunk.u32() != tag ("adtl"))
        return chunk.good();
    while (chunk.good() && chunk.left() > 0)
    {
        const auto type = chunk.u32();
        const auto length = (juce::int64) chunk.u32();
        const juce::int64 least = type == tag ("ltxt") ? 20 : (type == tag ("labl") || type == tag ("note")) ? 4 : 0;
        if (! chunk.good() || length < least || length > chunk.left())
            return false;
        chunk.skip (juce::jmin (length + (length & 1), chunk.left()));
    }
    return chunk.good();
}

bool riffChunkFits (juce::InputStream& in, juce::uint32 type, juce::int64 body, juce::int64 length)
{
    if (type == tag ("fmt "))
    {
        ChunkReader chunk (in, body, length, false);
        chunk.u16(); // format tag
        return chunk.good() && channelsUsable (chunk.u16());
    }
    if (type == tag ("LIST"))
        return listFits (ChunkReader (in, body, length, false));
    return true;
}

// Marker entries: id, position, then a counted text padded to an even size with its count.
bool markersFit (ChunkReader chunk)
{
    for (auto n = chunk.u16(); n > 0 && chunk.good(); --n)
    {
        chunk.u16();
        chunk.u32();
        const auto textLength = chunk.u8();
        chunk.skip (textLength + ((textLength & 1) == 0 ? 1 : 0));
    }
    return chunk.good();
}

// Comment entries: time stamp, marker id, then a counted text padded to an even size.
bool commentsFit (ChunkReader chunk)
{
    for (auto n = chunk.u16(); n > 0 && chunk.good(); --n)
    {
        chunk.u32();
        chunk.u16();
        const auto textLength = chunk.u16();
        chunk.skip (textLength + (textLength & 1));
    }
    return chunk.good();
}

bool aiffChunkFits (juce::InputStream& in, juce::uint32 type, juce::int64 body, juce::int64 length)
{
    ChunkReader chunk (in, body, length, true);
    if (type == tag ("COMM"))
        return chunk.good() && channelsUsable (chunk.u16());
    if (type == tag ("MARK"))
        return markersFit (chunk);
    if (type == tag ("COMT"))
        return commentsFit (chunk);
    return true;
}

// The chunks whose contents the framework's readers parse into memory.
bool isParsed (juce::uint32 type)
{
    for (const auto* name : { "fmt ", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn",
                              "ds64", "COMM", "MARK", "COMT", "cate", "basc", "FVER" })
        if (type == juce::ByteOrder::littleEndianInt (name))
            return true;
    return false;
}

/** Calls visit (type, body, length) for each top-level chunk of a RIFF, RF64 or AIFF file
    while it answers true; a chunk that runs past the end of the file ends the walk after its
    visit. Every chunk header costs 8 bytes, so the walk is bounded by the file's size.
    False when the file is none of these. */
template <typename Visit>
bool walkChunks (juce::InputStream& in, bool& bigEndian, Visit&& visit)
{
    const auto fileSize = in.getTotalLength();
    char head[12] = {};
    if (fileSize < 12 || ! in.setPosition (0) || in.read (head, 12) != 12)
        return false;

    const auto first = juce::ByteOrder::littleEndianInt (head);
    const auto form = juce::ByteOrder::littleEndianInt (head + 8);
    const bool riff = (first == tag ("RIFF") || first == tag ("RF64")) && form == tag ("WAVE");
    bigEndian = first == tag ("FORM") && (form == tag ("AIFF") || form == tag ("AIFC"));
    if (! riff && ! bigEndian)
        return false;

    for (juce::int64 pos = 12; pos + 8 <= fileSize;)
    {
        juce::uint8 header[8];
        if (! in.setPosition (pos) || in.read (header, 8) != 8)
            return true;
        const auto type = juce::ByteOrder::littleEndianInt (header);
        const auto length = (juce::int64) (bigEndian ? juce::ByteOrder::bigEndianInt (header + 4)
                                                     : juce::ByteOrder::littleEndianInt (header + 4));
        const auto body = pos + 8;
        if (! visit (type, body, length) || body + length > fileSize)
            return true;
        pos = body + length + (length & 1);
    }
    return true;
}
} // namespace

bool audioChunksAreSound (juce::InputStream& in)
{
    const auto fileSize = in.getTotalLength();
    bool aiff = false;
    bool sound = true;
    walkChunks (in, aiff, [&] (juce::uint32 type, juce::int64 body, juce::int64 length)
    {
        // Sound data cut short is read as far as it goes; nothing after it is parsed.
        if (body + length > fileSize)
            sound = ! isParsed (type);
        else
            sound = aiff ? aiffChunkFits (in, type, body, length) : riffChunkFits (in, type, body, length);
        return sound;
    });
    return sound;
}

juce::int64 soundDataStart (juce::InputStream& in)
{
    bool aiff = false;
    juce::int64 start = -1;
    walkChunks (in, aiff, [&] (juce::uint32 type, juce::int64 body, juce::int64)
    {
        if (type == tag ("data"))
            start = body;
        else if (type == tag ("SSND"))
        {
            // the sound data chunk's own offset to the first frame, then its block size
            juce::uint8 offset[4];
            if (in.setPosition (body) && in.read (offset, 4) == 4)
                start = body + 8 + juce::ByteOrder::bigEndianInt (offset);
        }
        return start < 0;
    });
    return start;
}
