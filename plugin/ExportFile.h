#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <memory>

class ChopZarnProcessor;

/** A file stream that only ever writes a file it created itself.

    Opening fails when a file of that name already exists, so no export can append to
    or overwrite a file that another call, another instance or the user put there. */
class NewFileStream : public juce::OutputStream
{
public:
    /** Creates the file exclusively, with a 32 KiB write buffer. */
    explicit NewFileStream (const juce::File& file);
    ~NewFileStream() override;

    /** True when this stream created the file and can write to it. */
    bool openedOk() const noexcept { return handle != nullptr; }

    /** True when opening failed because the name was already taken. */
    bool wasTaken() const noexcept { return taken; }

    /** Flushes and closes the file; true when every write, flush and the close succeeded. */
    bool close();

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    std::FILE* handle = nullptr;
    bool taken = false;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (NewFileStream)
};

/** An export file that this call created, with its open stream; both empty when none could be made. */
struct ClaimedFile
{
    juce::File file;
    std::unique_ptr<NewFileStream> stream;
};

/** Picks a unique export name and creates that file exclusively; a name that turns out
    to be taken when it is opened is given up for the next one. */
ClaimedFile claimExportFile (const ChopZarnProcessor& processor, const juce::String& subFolder,
                             const juce::String& stem, const juce::String& extension);

/** The vocal's name as the start of an export's name: the only part of a name that
    comes from outside, so the only part that is made legal as a file name. */
juce::String vocalStem (const juce::String& vocalName);
