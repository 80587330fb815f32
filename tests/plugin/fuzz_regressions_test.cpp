#include "ChopZarnProcessor.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

// Every input on which a fuzz target (tests/fuzz) once failed, kept as a file and replayed
// the way the target feeds it: a state restored, saved, restored and saved again to the same
// bytes; a vocal file loaded under the extension its first byte picks.
namespace
{
juce::Array<juce::File> inputsIn (const char* kind)
{
    return juce::File (PELLORAN_FUZZ_REGRESSIONS).getChildFile (kind).findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*");
}

juce::MemoryBlock save (ChopZarnProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (FuzzRegressions, StatesRestoreAndSettle)
{
    for (const auto& input : inputsIn ("state"))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes));
        ChopZarnProcessor p;
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        const auto once = save (p);
        p.setStateInformation (once.getData(), (int) once.getSize());
        EXPECT_EQ (save (p), once) << input.getFileName();
        for (auto* parameter : p.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << input.getFileName();
    }
}

TEST (FuzzRegressions, VocalFilesLoadOrAreRefused)
{
    const char* const extensions[] = { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", ".m4a", ".caf" };
    const juce::File folder = testutil::uniqueTempFolder ("pelloran-replay");
    ASSERT_TRUE (folder.isDirectory());
    for (const auto& input : inputsIn ("vocal"))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes));
        if (bytes.isEmpty())
            continue;
        const auto* data = static_cast<const juce::uint8*> (bytes.getData());
        const auto file = folder.getChildFile (juce::String ("take") + extensions[data[0] % std::size (extensions)]);
        ASSERT_TRUE (file.replaceWithData (data + 1, bytes.getSize() - 1));

        ChopZarnProcessor p;
        p.loadVocal (file);
        testutil::finishDecode (p);
        EXPECT_TRUE (p.decodes.empty()) << input.getFileName();
        if (p.source != nullptr)
        {
            EXPECT_EQ (p.getSource().getNumChannels(), 1) << input.getFileName();
            EXPECT_LE (p.getSource().getNumSamples(), 600 * 768000) << input.getFileName();
        }
        else
        {
            EXPECT_TRUE (p.lastError.startsWith ("could not read ")) << input.getFileName();
        }
    }
    folder.deleteRecursively();
}
