#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ChopZarnProcessor;

namespace theme
{
/** True when the path ends in one of the audio extensions a drop accepts, in any case. */
bool looksLikeAudioFile (const juce::String& path);
} // namespace theme

/** The wide strip through which the vocal arrives (dropped, or picked after a click) and on
    which it is shown: waveform, chosen slices and the analysis status or the last load error. */
class VocalStrip : public juce::Component,
                   public juce::FileDragAndDropTarget
{
public:
    explicit VocalStrip (ChopZarnProcessor& processor);
    ~VocalStrip() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;

    /** The line over the waveform once a vocal is loaded: the name and the analysis's state,
        or the last load error. */
    juce::String statusText() const;

    int highlight = -1;  // slice drawn highlighted (a pad index); -1 none; written by the content

private:
    void paintLoaded (juce::Graphics& g);
    void paintEmpty (juce::Graphics& g);

    ChopZarnProcessor& processor;
    bool dragOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalStrip)
};
