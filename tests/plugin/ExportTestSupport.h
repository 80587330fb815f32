#pragma once

#include "ChopZarnProcessor.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

/** Points HOME at a fresh temporary folder while it lives, so the user's Music
    folder, and with it every export, lies inside that folder. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* old = std::getenv ("HOME"))
            previous = std::make_unique<std::string> (old);
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previous != nullptr)
            ::setenv ("HOME", previous->c_str(), 1);
        else
            ::unsetenv ("HOME");
    }

    /** The folder the exports go to. */
    juce::File exportRoot() const { return folder.getChildFile ("Music").getChildFile ("Pelloran"); }

private:
    const testutil::TempFolder temp; // deleted, with everything exported, after HOME is restored
    std::unique_ptr<std::string> previous;

public:
    const juce::File& folder = temp.folder;
};

/** Sets a parameter to a value in its own units, as the host would. */
inline void setParameter (ChopZarnProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** A stereo buffer of noise from a fixed seed, left and right different. */
inline ChopZarnProcessor::BufferPtr noiseBuffer (int numSamples, int seed, int numChannels = 2)
{
    juce::Random random (seed);
    return testutil::generated (numChannels, numSamples,
                                [&random] (int, int) { return (random.nextFloat() * 2.0f - 1.0f) * 0.9f; });
}

/** Gives pad i audio and a note, as a pad rebuild would. */
inline void fillPad (ChopZarnProcessor& p, int pad, float note, ChopZarnProcessor::BufferPtr audio)
{
    auto& target = p.pads[(size_t) pad];
    target.audio = std::move (audio);
    target.note = note;
    target.valid = target.audio != nullptr && target.audio->getNumSamples() > 0;
}

/** The files directly in a folder, sorted by name. */
inline juce::Array<juce::File> filesIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}
