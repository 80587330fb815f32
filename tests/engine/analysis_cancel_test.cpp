/*
 * Checks how often chop::analyse asks its cancel callback, and what it hands back once the answer
 * is yes. Both tests analyse one shared take and work out the expected polls from its frame count,
 * so the poll intervals written here must match those in the analysis. The second test takes an
 * uncancelled run as its reference and compares each partial result with it.
 */
#include "Analysis.h"
#include "AnalysisStages.h"
#include "fixtures/VocalFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Seventy quick syllables: enough onsets for two polls while slicing, frames for several
    polls in every pass. */
const fixtures::Vocal& longPhrase()
{
    static const fixtures::Vocal take = []
    {
        fixtures::VocalStyle style;
        style.sampleRate = 44100;
        style.vowelSeconds = 0.14;
        style.gapSeconds = 0.09;
        style.consonantSeconds = 0.015;
        std::vector<float> notes;
        for (int i = 0; i < 70; ++i)
            notes.push_back ((float) (55 + (i * 5) % 17));
        return fixtures::makeVocal (notes, style);
    }();
    return take;
}

const chop::AnalysisSettings settings { 16, 90, 450, 70, -38 };

int ceilDiv (int a, int b) { return (a + b - 1) / b; }

TEST (AnalysisCancellation, PollsOnAFixedSchedule)
{
    const auto& take = longPhrase();
    int polls = 0;
    const std::function<bool()> count = [&] { ++polls; return false; };
    const auto a = chop::analyse (take.audio, take.sampleRate, settings, count);
    ASSERT_EQ (a.onsetCount, 70);
    ASSERT_EQ (a.candidates.size(), 70u);

    const int frames = chop::detail::frameCountOf (take.audio.getNumSamples());
    // With 3000 frames this is 12 + 1 + 3 + 2 + 2 = 20. Peak picking does not visit frame 0, so
    // its term counts the multiples of 1024 up to frames - 3 and does not round up.
    const int expected = ceilDiv (frames, 256) + 1      // the spectrum pass, and once after it
                         + ceilDiv (frames, 1024)       // the onset function
                         + (frames - 3) / 1024          // peak picking, from frame 1024 on
                         + ceilDiv (a.onsetCount, 64);  // slicing
    EXPECT_EQ (polls, expected);
    EXPECT_FALSE (a.cancelled);
}

TEST (AnalysisCancellation, StopsAtThePollThatSaysYes)
{
    const auto& take = longPhrase();
    const auto full = chop::analyse (take.audio, take.sampleRate, settings, {});
    const int frames = chop::detail::frameCountOf (take.audio.getNumSamples());
    const int spectrumPolls = ceilDiv (frames, 256);
    // The last 1 turns the number of polls before slicing into the one-based number of the next
    // poll; 3000 frames give 19.
    const int firstSlicingPoll = spectrumPolls + 1 + ceilDiv (frames, 1024) + (frames - 3) / 1024 + 1;

    struct Case { const char* what; int answerYesAt; int onsetCount; size_t candidates; };
    const Case cases[] = {
        { "first spectrum poll", 1, 0, 0 },
        { "last spectrum poll", spectrumPolls, 0, 0 },
        { "right after the spectrum pass", spectrumPolls + 1, 0, 0 },
        { "first onset function poll", spectrumPolls + 2, 0, 0 },
        { "last peak picking poll", firstSlicingPoll - 1, 0, 0 },
        { "before the first slice", firstSlicingPoll, 70, 0 },
        { "after 64 slices", firstSlicingPoll + 1, 70, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int polls = 0;
        // Keeps answering yes from that poll on, so an analysis that asked again would push the
        // count past answerYesAt.
        const std::function<bool()> yesAt = [&] { return ++polls >= c.answerYesAt; };
        const auto a = chop::analyse (take.audio, take.sampleRate, settings, yesAt);

        EXPECT_EQ (polls, c.answerYesAt) << "asked again after answering yes";
        EXPECT_TRUE (a.cancelled);
        // The peak has to be complete before the first poll, as even that case must match the full
        // run.
        EXPECT_EQ (a.peak, full.peak);
        EXPECT_EQ (a.onsetCount, c.onsetCount);
        // Must stop the test on a mismatch, because the loop below indexes both lists.
        ASSERT_EQ (a.candidates.size(), c.candidates);
        for (size_t i = 0; i < a.candidates.size(); ++i)
        {
            EXPECT_EQ (a.candidates[i].start, full.candidates[i].start);
            EXPECT_EQ (a.candidates[i].end, full.candidates[i].end);
            EXPECT_EQ (a.candidates[i].score, 0.0f) << "scoring never ran";
        }
        EXPECT_TRUE (a.slices.empty());
        EXPECT_EQ (a.key, -1);
        EXPECT_TRUE (a.minor);
    }
}
} // namespace
