#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace host
{

/** A host's window around the plug-in's editor: the plug-in's view attached to a native window
    of the host, following the size the editor asks for. */
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* pluginEditor) : editor (pluginEditor)
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        setBounds (editor->getLocalBounds());
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override { editor.reset(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == editor.get())
            setSize (editor->getWidth(), editor->getHeight());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace host
