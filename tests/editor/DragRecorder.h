#pragma once

#include "FileDragOut.h"

#include <vector>

/** Stands in for the system's drag while it lives and records every drag asked for. */
struct DragRecorder
{
    struct Drag
    {
        juce::StringArray uris;
        bool canMoveFiles = true;
        juce::Component* source = nullptr;
    };

    DragRecorder()
    {
        filedrag::setStarter ([this] (const juce::StringArray& uris, bool canMove, juce::Component* source) {
            drags.push_back ({ uris, canMove, source });
            return true;
        });
    }
    ~DragRecorder() { filedrag::setStarter ({}); }

    std::vector<Drag> drags;
};
