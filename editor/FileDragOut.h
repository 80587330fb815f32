#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The one way files leave the editor: pad tiles, result strips and drag chips all start their
    drags here, always as a copy (never a move), with the dragged component as the source and no
    completion callback. Each path is handed over as a percent-encoded file URI: the framework
    prefixes a bare path with "file://" unescaped, and a "#" (in "C#3") or a space would then not
    name the file for a host that parses the URI. */
namespace filedrag
{
/** What actually starts the drag: the URIs, whether the files may be moved, the source. */
using Starter = std::function<bool (const juce::StringArray& uris, bool canMoveFiles, juce::Component* source)>;

/** Drags the files at these full paths out of source; false when nothing was started. */
bool dragOut (const juce::StringArray& paths, juce::Component& source);

/** The URI a path is handed over as. */
juce::String toUri (const juce::String& path);

/** Replaces the framework's drag (for tests); an empty function puts the framework's back. */
void setStarter (Starter starter);
} // namespace filedrag
