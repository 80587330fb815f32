#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <memory>

/** Vocal-sized audio kept out of the C library's allocator: each block is mapped from the
    system on its own and unmapped when the last reference goes, on whichever thread that is.
    This is what gives a replaced or closed vocal's memory back to the system, at once and
    whole.

    The allocator keeps what is freed in the arena of the thread that allocated it, one arena
    per thread that allocates. Decodes run on threads that come and go, side by side in a
    burst of drops, so a vocal freed there stayed with the process until that arena happened
    to be used for the same sizes again.

    The plug-in calls nothing that acts on the whole process's allocator: no trim of its arenas,
    no tuning of its thresholds, no environment variable for it. That allocator is the host's
    too. A trim walks every arena, the host's own among them, and holds each one's lock while it
    gives pages back, so a host's window could wait behind it for a frame or more; tuning it
    would change how the host and every other plug-in in the process use memory. What the
    plug-in's smaller blocks leave freed in an arena is the allocator's to keep or give back. */
class MappedSamples
{
public:
    MappedSamples() = default;
    ~MappedSamples();
    MappedSamples (MappedSamples&& other) noexcept;
    MappedSamples& operator= (MappedSamples&& other) noexcept;

    /** Makes room for at least count floats, keeping those held: the mapping grows in place
        where the system can, else moves without a copy. False, with nothing changed, when the
        system refuses the memory. */
    bool reserve (size_t count) noexcept;

    /** Gives back to the system what lies past the first count floats. */
    void shrinkTo (size_t count) noexcept;

    float* data() const noexcept { return samples; }
    size_t capacity() const noexcept { return floats; }

private:
    float* samples = nullptr;
    size_t floats = 0;  // usable, a whole number of pages
    JUCE_DECLARE_NON_COPYABLE (MappedSamples)
};

/** A buffer of channels x length floats, zeroed, in one mapping of its own that is given back
    when the last reference goes. Null when the system refuses the memory. */
std::shared_ptr<juce::AudioBuffer<float>> makeMappedBuffer (int channels, int length);

/** Hands the first length floats of samples over as a one-channel buffer that owns them.
    Null when length is out of range, or when the system refuses the memory for the rest:
    samples are then given back. */
std::shared_ptr<juce::AudioBuffer<float>> adoptMappedMono (MappedSamples&& samples, int length);
