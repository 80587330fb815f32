#pragma once

// How long the host's message thread went without coming back to its loop: a host whose
// message thread waits for a drive that has gone shows a frozen window for as long as it waits.

#include "HostFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace host
{

/** Times the longest stretch in which the host's message thread did not come back to its loop. */
class SilenceWatch
{
public:
    SilenceWatch()
        : watcher ([this]
          {
              while (! done.load())
              {
                  std::this_thread::sleep_for (std::chrono::milliseconds (2));
                  const double silent = now() - lastBeat.load();
                  longest.store (std::max (longest.load(), silent));
                  if (silent > 100.0 && ! inLongSilence)
                      ++silencesOver100;
                  inLongSilence = silent > 100.0;
              }
          })
    {
    }

    ~SilenceWatch()
    {
        done.store (true);
        watcher.join();
    }

    void beat() { lastBeat.store (now()); }

    /** Pumps the host's messages for ms, beating after every slice. */
    void pumpFor (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            host::pumpMessages (5);
            beat();
        }
    }

    /** Pumps the host's messages in slices of 5 ms, beating after each, until isDone() or
        timeoutMs; returns isDone(). */
    bool pumpUntil (const std::function<bool()>& isDone, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! isDone() && juce::Time::getMillisecondCounter() < end)
        {
            host::pumpMessages (5);
            beat();
        }
        return isDone();
    }

    std::atomic<double> longest { 0 };
    std::atomic<int> silencesOver100 { 0 };

private:
    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    std::atomic<double> lastBeat { now() };
    std::atomic<bool> done { false };
    bool inLongSilence = false;
    std::thread watcher;
};

} // namespace host
