/*
 * Turns paths into file URIs and passes them to a replaceable starter when one is set, otherwise
 * to JUCE's own external file drag.
 */
#include "FileDragOut.h"

namespace filedrag
{
namespace
{
Starter& replacement()
{
    // Built on first use, and empty until setStarter fills it, which dragOut's test reads as
    // false.
    static Starter starter;
    return starter;
}
} // namespace

juce::String toUri (const juce::String& path)
{
    return juce::URL (juce::File (path)).toString (false);
}

bool dragOut (const juce::StringArray& paths, juce::Component& source)
{
    if (paths.isEmpty())
        return false;

    juce::StringArray uris;
    for (const auto& path : paths)
        uris.add (toUri (path));

    if (auto& starter = replacement())
        return starter (uris, false, &source);
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (uris, false, &source, nullptr);
}

void setStarter (Starter starter)
{
    replacement() = std::move (starter);
}
} // namespace filedrag
