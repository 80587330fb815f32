/*
 * Creates export files without ever overwriting one: a name is chosen, then opened in a mode that
 * fails if it exists, and a lost race leads to another choice. The stream that won the name is
 * returned with it, still open for the caller to write. A failed write, seek, flush or close
 * sticks until close() reports it.
 */
#include "ExportFile.h"
#include "ChopZarnProcessor.h"

#include <cerrno>

namespace
{
constexpr int maxClaims = 64;

std::FILE* createExclusively (const juce::File& file)
{
    // "x": the open fails with EEXIST when anything of that name exists, a dangling
    // link included, instead of reusing it.
#if JUCE_WINDOWS
    return _wfopen (file.getFullPathName().toWideCharPointer(), L"wbx");
#else
    return std::fopen (file.getFullPathName().toRawUTF8(), "wbx");
#endif
}
} // namespace

NewFileStream::NewFileStream (const juce::File& file)
{
    // Cleared first so that an EEXIST left by an earlier call can't make another kind of failure
    // look like a taken name.
    errno = 0;
    handle = createExclusively (file);
    if (handle == nullptr)
    {
        taken = errno == EEXIST;
        return;
    }
    // Must come before any other operation on the handle.
    std::setvbuf (handle, nullptr, _IOFBF, 32768);
}

NewFileStream::~NewFileStream()
{
    close();
}

bool NewFileStream::close()
{
    if (handle != nullptr)
    {
        // Writes are buffered, so a full disk may show only here or in fclose.
        if (std::fflush (handle) != 0)
            failed = true;
        if (std::fclose (handle) != 0)
            failed = true;
        // Makes a second close, such as the destructor's, harmless; it returns the same verdict.
        handle = nullptr;
    }
    return ! failed;
}

void NewFileStream::flush()
{
    if (handle != nullptr && std::fflush (handle) != 0)
        failed = true;
}

bool NewFileStream::setPosition (juce::int64 newPosition)
{
    if (handle == nullptr)
        return false;
#if JUCE_WINDOWS
    const bool ok = _fseeki64 (handle, newPosition, SEEK_SET) == 0;
#else
    const bool ok = fseeko (handle, (off_t) newPosition, SEEK_SET) == 0;
#endif
    failed = failed || ! ok;
    return ok;
}

juce::int64 NewFileStream::getPosition()
{
    if (handle == nullptr)
        return 0;
#if JUCE_WINDOWS
    return (juce::int64) _ftelli64 (handle);
#else
    return (juce::int64) ftello (handle);
#endif
}

bool NewFileStream::write (const void* data, size_t numBytes)
{
    if (handle == nullptr)
        return false;
    const bool ok = std::fwrite (data, 1, numBytes, handle) == numBytes;
    failed = failed || ! ok;
    return ok;
}

ClaimedFile claimExportFile (const ChopZarnProcessor& processor, const juce::String& subFolder,
                             const juce::String& stem, const juce::String& extension)
{
    for (int attempt = 0; attempt < maxClaims; ++attempt)
    {
        const auto file = processor.uniqueExportFile (subFolder, stem, extension);
        if (file == juce::File())
            return {};

        auto stream = std::make_unique<NewFileStream> (file);
        if (stream->openedOk())
            return { file, std::move (stream) };
        // Another name would not cure other failures, so only a taken one is retried.
        if (! stream->wasTaken())
            return {};
        // Someone took the name between the choice and the open: choose again.
    }
    return {};
}

juce::String vocalStem (const juce::String& vocalName)
{
    // Trimmed last, since removing characters can expose a space: "Vox ?" becomes "Vox ", then
    // "Vox".
    return juce::File::createLegalFileName (vocalName).trim();
}
