#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** What the editor draws that depends on nothing but the design: the backdrop's rings and
    spray, and the liquid title. The blurred 1500 x 1500 rings take a fifth of a second or more,
    so the art is made once, on the message thread at the first editor's opening, and shared by
    every editor of every instance, which scale it as they draw. It is kept until the framework
    shuts down, which a host makes it do after its last instance has gone.

    The images are shared pixel data: nothing may draw into them once they are made. */
struct EditorArt
{
    juce::Image ripple, spray;
    juce::Path title, titleShadow;

    /** The art, made at the first call. Message thread only. */
    static std::shared_ptr<const EditorArt> shared();

    /** How many times the art has been made in this process. */
    static int timesMade();

    /** Lets go of the shared art, so that the next editor makes it again, as the first one in a
        process does; editors that hold the old art keep it. For measuring a first opening. */
    static void forget();
};
