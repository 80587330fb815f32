#include "MappedAudio.h"
#include "RealtimeWatch.h"

#include <gtest/gtest.h>

// The audio itself is mapped; the few bytes of channel pointers beside it come from the
// allocator, which can refuse them too. Either refusal is memory refused: no buffer, and
// nothing written through a null pointer.

TEST (MemoryRefused, ABufferWhoseChannelPointersAreRefusedIsNoBuffer)
{
    rtwatch::refuseNextAllocationOf (3 * sizeof (float*));
    EXPECT_EQ (makeMappedBuffer (3, 4096), nullptr);

    MappedSamples samples;
    ASSERT_TRUE (samples.reserve (44100));
    rtwatch::refuseNextAllocationOf (sizeof (float*));
    EXPECT_EQ (adoptMappedMono (std::move (samples), 44100), nullptr);
    rtwatch::refuseNextAllocationOf (0);

    // With nothing refused, the same calls make buffers that hold their audio.
    const auto three = makeMappedBuffer (3, 4096);
    ASSERT_NE (three, nullptr);
    three->setSample (2, 4095, 0.5f);
    EXPECT_EQ (three->getSample (2, 4095), 0.5f);
    MappedSamples more;
    ASSERT_TRUE (more.reserve (44100));
    more.data()[44099] = 0.25f;
    const auto mono = adoptMappedMono (std::move (more), 44100);
    ASSERT_NE (mono, nullptr);
    EXPECT_EQ (mono->getSample (0, 44099), 0.25f);
}
