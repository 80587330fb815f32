#pragma once

#include "ChopZarnContent.h"
#include "ChopZarnEditor.h"
#include "ChopZarnProcessor.h"
#include "ProcessorTestUtils.h"

#include <memory>
#include <vector>

/** Small tools for the editor tests: an editor on a processor, a record of what gets repainted,
    and a real vocal loaded and rendered. */
namespace contenttest
{

/** Stands in for a component's cached image and keeps every area that was asked to repaint,
    without letting the request travel on. Put on the content, it sees its children's repaints
    too, in content coordinates. */
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.push_back (whole); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return false; }
    void releaseResources() override {}

    juce::Rectangle<int> whole;
    std::vector<juce::Rectangle<int>> areas;
};

/** Records the repaints of component until it goes; the component keeps the recorder. */
inline RepaintRecorder& recordRepaints (juce::Component& component)
{
    auto* recorder = new RepaintRecorder();
    recorder->whole = component.getLocalBounds();
    component.setCachedComponentImage (recorder);
    return *recorder;
}

/** A processor with its editor, closed the way a host closes it. */
struct EditorOnProcessor
{
    EditorOnProcessor() : editor (dynamic_cast<ChopZarnEditor*> (processor.createEditor())) {}
    ~EditorOnProcessor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    ChopZarnContent& content() { return editor->getContent(); }

    ChopZarnProcessor processor;
    std::unique_ptr<ChopZarnEditor> editor;
};

/** One of the real voice recordings kept in the repository (tests/data/vocals). */
inline juce::File vocalFile (const char* name)
{
    return juce::File (PELLORAN_VOCALS_DIR).getChildFile (name);
}

/** Loads a vocal and waits until the pads, the loop and the gate are rendered. */
inline bool loadAndRender (ChopZarnProcessor& p, const juce::File& vocal)
{
    if (! p.loadVocal (vocal))
        return false;
    return testutil::dispatchUntil ([&]
    {
        return ! p.isWorking() && p.getNumValidPads() > 0 && p.loop.audio != nullptr && p.gate.audio != nullptr;
    }, 60000);
}

} // namespace contenttest
