// libFuzzer target: any bytes as a dropped vocal file, under each extension a drop accepts.
// The first byte picks the extension, the rest is the file. A load must be refused or give
// a vocal, never hang, crash or take memory out of proportion to the file.
#include "ChopZarnProcessor.h"

#include <cstdint>
#include <cstdlib>

namespace
{
const char* const extensions[] = { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", ".m4a", ".caf" };

// Kept for the whole run and never destroyed: the framework's own statics go first at
// exit, and shutting it down after them would free twice. Only the folder is removed.
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    ChopZarnProcessor processor;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("pelloran-fuzz", "", false);
};

Fixture& fixture()
{
    static auto* f = []
    {
        auto* created = new Fixture();
        created->folder.createDirectory();
        std::atexit ([] { fixture().folder.deleteRecursively(); });
        return created;
    }();
    return *f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto& f = fixture();
    const auto* extension = extensions[data[0] % std::size (extensions)];
    const auto file = f.folder.getChildFile (juce::String ("take") + extension);
    file.replaceWithData (data + 1, size - 1);

    auto& p = f.processor;
    if (p.loadVocal (file))
    {
        // The decode runs on the decode worker; the timer takes its result over.
        while (! p.decodes.empty() && ! p.decodes.back()->finished.load())
            juce::Thread::sleep (1);
        p.timerCallback();

        const auto& vocal = p.getSource();
        // never more than ten minutes at the highest rate a vocal may have
        if (vocal.getNumChannels() != 1 || vocal.getNumSamples() > 600 * 768000)
            __builtin_trap();
        p.cancelAnalysis();
    }
    file.deleteFile();
    return 0;
}
