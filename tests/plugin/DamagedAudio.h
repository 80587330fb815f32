#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

/** Hand-made audio files: headers written field by field, so a test can claim anything. */
namespace damaged
{
struct FileBytes
{
    juce::MemoryBlock data;

    FileBytes& tag (const char* fourChars) { data.append (fourChars, 4); return *this; }
    FileBytes& le32 (juce::uint32 v) { return put (v, 4, false); }
    FileBytes& le16 (int v) { return put ((juce::uint64) v, 2, false); }
    FileBytes& le64 (juce::uint64 v) { return put (v, 8, false); }
    FileBytes& be32 (juce::uint32 v) { return put (v, 4, true); }
    FileBytes& be16 (int v) { return put ((juce::uint64) v, 2, true); }
    FileBytes& bytes (std::initializer_list<int> values)
    {
        for (int b : values)
            put ((juce::uint64) b, 1, false);
        return *this;
    }
    /** n frames of a 16-bit square wave at a quarter of full scale, little- or big-endian. */
    FileBytes& square16 (int channels, int frames, bool bigEndian = false)
    {
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                put ((juce::uint64) (juce::uint16) ((i / 50) % 2 == 0 ? 8192 : -8192), 2, bigEndian);
        return *this;
    }

    const juce::MemoryBlock& block() const { return data; }
    bool writeTo (const juce::File& file) const { return file.replaceWithData (data.getData(), data.getSize()); }

private:
    FileBytes& put (juce::uint64 v, int n, bool bigEndian)
    {
        juce::uint8 raw[8];
        for (int i = 0; i < n; ++i)
            raw[bigEndian ? n - 1 - i : i] = (juce::uint8) (v >> (8 * i));
        data.append (raw, (size_t) n);
        return *this;
    }
};

/** RIFF, WAVE and a PCM format chunk; the caller adds the data chunk. */
inline FileBytes wavHead (int channels, juce::uint32 rate, int bits, juce::uint32 riffLength = 0xffffffffu)
{
    FileBytes f;
    const int blockAlign = channels * bits / 8;
    f.tag ("RIFF").le32 (riffLength).tag ("WAVE");
    f.tag ("fmt ").le32 (16).le16 (1).le16 (channels).le32 (rate).le32 (rate * (juce::uint32) blockAlign)
        .le16 (blockAlign).le16 (bits);
    return f;
}

/** 80 bytes of RF64: header, ds64 claiming dataBytes, format chunk, data chunk header, no data. */
inline FileBytes rf64Head (int channels, juce::uint32 rate, int bits, juce::uint64 dataBytes)
{
    FileBytes f;
    const int blockAlign = channels * bits / 8;
    f.tag ("RF64").le32 (0xffffffffu).tag ("WAVE");
    f.tag ("ds64").le32 (28).le64 (dataBytes + 72).le64 (dataBytes).le64 (dataBytes / (juce::uint64) juce::jmax (1, blockAlign)).le32 (0);
    f.tag ("fmt ").le32 (16).le16 (1).le16 (channels).le32 (rate).le32 (rate * (juce::uint32) blockAlign)
        .le16 (blockAlign).le16 (bits);
    f.tag ("data").le32 (0xffffffffu);
    return f;
}

/** FORM, AIFF and a COMM chunk for 16-bit audio at 44.1 kHz; the caller adds the rest. */
inline FileBytes aiffHead (int channels, juce::uint32 frames)
{
    FileBytes f;
    f.tag ("FORM").be32 (0x7ffffff0u).tag ("AIFF");
    // 44100 as an 80-bit extended float
    f.tag ("COMM").be32 (18).be16 (channels).be32 (frames).be16 (16).bytes ({ 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 });
    return f;
}
} // namespace damaged
