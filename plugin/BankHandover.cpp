#include "ChopZarnProcessor.h"

// The hand-over of renders to the audio thread. The message thread builds an
// immutable bank and swaps it in under bankLock; the audio thread only ever
// try-locks and keeps its previous bank when the lock is busy. Every published
// bank and buffer also stays in the graveyard until only the graveyard holds it,
// so the audio thread never drops the last reference to audio memory; a worker does.

void ChopZarnProcessor::publishBank()
{
    auto bank = std::make_shared<Bank>();
    for (size_t i = 0; i < pads.size(); ++i)
        bank->pads[i] = pads[i].audio;
    bank->loop = loop.audio;
    bank->gate = gate.audio;
    bank->sampleRate = sourceRate;

    std::shared_ptr<const Bank> published = std::move (bank);
    keepUntilUnused (published);
    for (const auto& pad : published->pads)
        keepUntilUnused (pad);
    keepUntilUnused (published->loop);
    keepUntilUnused (published->gate);

    std::shared_ptr<const Bank> previous;
    {
        const juce::SpinLock::ScopedLockType sl (bankLock);
        previous = std::exchange (pendingBank, published);
    }
    // previous is released here, outside the lock; the graveyard still holds it.
}

void ChopZarnProcessor::keepUntilUnused (std::shared_ptr<const void> object)
{
    if (object == nullptr)
        return;
    for (const auto& kept : graveyard)
        if (kept == object)
            return;
    graveyard.push_back (std::move (object));
}

void ChopZarnProcessor::sweepGraveyard()
{
    // What nobody else holds any more is freed on a worker: a loop or a gate at a slow tempo
    // and a high rate is megabytes.
    const auto unused = std::partition (graveyard.begin(), graveyard.end(),
                                        [] (const std::shared_ptr<const void>& kept) { return kept.use_count() > 1; });
    if (unused == graveyard.end())
        return;
    auto swept = std::make_shared<std::vector<std::shared_ptr<const void>>> (std::make_move_iterator (unused),
                                                                            std::make_move_iterator (graveyard.end()));
    graveyard.erase (unused, graveyard.end());
    letGo (swept);
}
