#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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

    /** What the open dialog's completion does with the picked file; reached by tests directly. */
    static void dialogFinished (juce::Component::SafePointer<VocalStrip> strip, const juce::File& picked);

    /** Shows a launched chooser: flags and completion as given to launchAsync. */
    using DialogLauncher = std::function<void (juce::FileChooser& chooser, int flags,
                                               std::function<void (const juce::FileChooser&)> completion)>;

    /** Replaces how every strip shows its dialog (for tests); an empty function puts the
        chooser's own launchAsync back. */
    static void setDialogLauncher (DialogLauncher launcher);

    /** The open dialog's title and its file filter (which leaves out ".caf", which a drop takes).
        Each extension is also given in capitals: GTK's filter is case-sensitive. */
    static constexpr const char* dialogTitle = "Pick a vocal";
    static constexpr const char* dialogPatterns =
        "*.wav;*.WAV;*.mp3;*.MP3;*.aif;*.AIF;*.aiff;*.AIFF;*.flac;*.FLAC;*.ogg;*.OGG;*.m4a;*.M4A";

    /** The dialog launched by the last click, or null. */
    const juce::FileChooser* getChooser() const noexcept { return chooser.get(); }

    /** The line over the waveform once a vocal is loaded: the name and the analysis's state,
        or the last load error. */
    juce::String statusText() const;

    int highlight = -1;  // slice drawn highlighted (a pad index); -1 none; written by the content

private:
    void paintLoaded (juce::Graphics& g);
    void paintEmpty (juce::Graphics& g);

    ChopZarnProcessor& processor;
    bool dragOver = false;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalStrip)
};
