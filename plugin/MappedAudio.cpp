/*
 * Keeps audio samples in whole pages mapped straight from the system on Linux and macOS, and in a
 * C heap block elsewhere. A block grows through reserve, gives back its tail through shrinkTo and
 * is released by shrinking to nothing. The two functions at the end wrap such a block in a
 * juce::AudioBuffer whose shared pointer also owns the memory. The stored float count covers whole
 * pages, not the samples asked for, because the lengths passed to the system are computed from it.
 */
#include "MappedAudio.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/mman.h>
 #include <unistd.h>
#endif

namespace
{
size_t pageBytes() noexcept
{
#if JUCE_LINUX || JUCE_MAC
    static const auto page = (size_t) sysconf (_SC_PAGESIZE);
    return page;
#else
    return 4096;
#endif
}

size_t wholePages (size_t bytes) noexcept
{
    // Rounds up: with 4096-byte pages, 5000 bytes become 8192, and 0 stays 0, which is how
    // shrinkTo (0) comes to release everything.
    const auto page = pageBytes();
    return (bytes + page - 1) / page * page;
}

/** What a mapped buffer's owner holds: the mapping, the channel pointers and the buffer that
    refers to them, in one object whose release unmaps. */
struct MappedBuffer
{
    // Declared first so that it is destroyed last, after the pointers and the buffer that refer to
    // it.
    MappedSamples samples;
    juce::HeapBlock<float*> channels;
    juce::AudioBuffer<float> buffer;
};
} // namespace

MappedSamples::~MappedSamples()
{
    shrinkTo (0);
}

MappedSamples::MappedSamples (MappedSamples&& other) noexcept
    : samples (std::exchange (other.samples, nullptr)), floats (std::exchange (other.floats, 0))
{
}

MappedSamples& MappedSamples::operator= (MappedSamples&& other) noexcept
{
    if (this != &other)
    {
        shrinkTo (0);
        samples = std::exchange (other.samples, nullptr);
        floats = std::exchange (other.floats, 0);
    }
    return *this;
}

bool MappedSamples::reserve (size_t count) noexcept
{
    if (count <= floats)
        return true;
    // Half the addressable size leaves room for the rounding up below, which could otherwise wrap
    // round.
    if (count > ((size_t) -1) / sizeof (float) / 2)
        return false;
    const auto bytes = wholePages (count * sizeof (float));
#if JUCE_LINUX
    // Growing keeps the samples but may move them, so pointers taken earlier are no longer valid.
    // On failure the old block and its count stay as they were.
    void* grown = samples == nullptr
                      ? mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : mremap (samples, floats * sizeof (float), bytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED)
        return false;
#elif JUCE_MAC
    void* grown = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
    if (grown == MAP_FAILED)
        return false;
    if (samples != nullptr)
    {
        std::memcpy (grown, samples, floats * sizeof (float));
        munmap (samples, floats * sizeof (float));
    }
#else
    void* grown = std::realloc (samples, bytes);
    if (grown == nullptr)
        return false;
#endif
    samples = static_cast<float*> (grown);
    floats = bytes / sizeof (float);
    return true;
}

void MappedSamples::shrinkTo (size_t count) noexcept
{
    if (samples == nullptr || count >= floats)
        return;
    const auto keep = wholePages (count * sizeof (float));
    if (keep >= floats * sizeof (float))
        return;
#if JUCE_LINUX || JUCE_MAC
    // Only the tail goes, so the samples kept do not move: shrinking 4096 floats to 1500 with
    // 4096-byte pages keeps 8192 bytes, and the count becomes 2048.
    munmap (reinterpret_cast<char*> (samples) + keep, floats * sizeof (float) - keep);
#else
    // A heap block is freed whole or left at its full size.
    if (keep > 0)
        return;
    std::free (samples);
#endif
    floats = keep / sizeof (float);
    if (keep == 0)
        samples = nullptr;
}

std::shared_ptr<juce::AudioBuffer<float>> makeMappedBuffer (int channels, int length)
{
    if (channels < 1 || length < 0)
        return nullptr;
    MappedSamples samples;
    // Every channel starts on a page of its own, as the framework's own buffers align theirs.
    const auto perChannel = wholePages ((size_t) juce::jmax (1, length) * sizeof (float)) / sizeof (float);
    if (! samples.reserve (perChannel * (size_t) channels))
        return nullptr;
#if ! (JUCE_LINUX || JUCE_MAC)
    // Fresh anonymous pages read as zero already; a heap block does not.
    juce::zeromem (samples.data(), samples.capacity() * sizeof (float));
#endif
    auto owner = std::make_shared<MappedBuffer>();
    owner->samples = std::move (samples);
    owner->channels.malloc ((size_t) channels);
    if (owner->channels.get() == nullptr)
        return nullptr;
    for (int ch = 0; ch < channels; ++ch)
        owner->channels[ch] = owner->samples.data() + perChannel * (size_t) ch;
    owner->buffer.setDataToReferTo (owner->channels.get(), channels, length);
    // Shares ownership of the whole owner while pointing at its buffer, so the last release frees
    // the samples too.
    return { owner, &owner->buffer };
}

std::shared_ptr<juce::AudioBuffer<float>> adoptMappedMono (MappedSamples&& samples, int length)
{
    if (length < 0 || (size_t) length > samples.capacity() || samples.data() == nullptr)
        return nullptr;
    auto owner = std::make_shared<MappedBuffer>();
    // A rejected call above leaves the caller's samples untouched; from here on they are trimmed
    // and taken over.
    samples.shrinkTo ((size_t) length);
    owner->samples = std::move (samples);
    owner->channels.malloc (1);
    if (owner->channels.get() == nullptr)
        return nullptr;
    owner->channels[0] = owner->samples.data();
    owner->buffer.setDataToReferTo (owner->channels.get(), 1, length);
    return { owner, &owner->buffer };
}
