#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ChopZarnProcessor;

/** The open dialog through which a click on the vocal strip picks a vocal: one at a time for
    each instance, kept by the instance rather than by an editor.

    Where zenity or kdialog is installed, the dialog is that program, run as a child of the host.
    The framework kills the child when its chooser is destroyed but never collects it, which
    leaves a zombie in the host; and the user may still be about to answer it. So a native
    dialog is never thrown away while open: a click meanwhile starts no second one, closing the
    editor leaves it up, and a file picked in it loads into the instance whether or not an
    editor is open. Only the instance going ends it.

    Elsewhere the framework draws a dialog of its own inside the editor's content. It has no
    process, and it goes with the editor it is drawn in. */
class VocalPicker
{
public:
    explicit VocalPicker (ChopZarnProcessor& processor);
    ~VocalPicker();

    /** The instance's picker, made at the first call. Message thread only. */
    static VocalPicker& of (ChopZarnProcessor& processor);

    /** Shows the dialog unless one is open already. content: the editor content in which the
        framework's own dialog is drawn, or null for a window of its own (a native dialog has
        no parent). */
    void open (juce::Component* content);

    /** An editor's content is going: the framework's own dialog drawn in it goes too; a native
        dialog stays open. */
    void contentClosing (const juce::Component* content);

    /** A dialog has been launched and has not finished. */
    bool isOpen() const noexcept { return launched; }

    /** The chooser of the last dialog launched, or null. */
    const juce::FileChooser* getChooser() const noexcept { return chooser.get(); }

    /** Takes what a dialog ended with: the file picked, or an empty one when it was cancelled. */
    using Completion = std::function<void (const juce::File& picked)>;

    /** Shows a chooser with the flags for launchAsync, and calls completion once it finishes. */
    using Launcher = std::function<void (juce::FileChooser& chooser, int flags, Completion completion)>;

    /** Replaces how every picker shows its dialog (for tests); the launcher stands for a native
        dialog, or for the framework's own one drawn in the content. An empty function puts the
        chooser's own launchAsync back. */
    static void setLauncher (Launcher launcher, bool standsForNativeDialog = true);

    /** The open dialog's title and its file filter (which leaves out ".caf", which a drop takes).
        Each extension is also given in capitals: GTK's filter is case-sensitive. */
    static constexpr const char* dialogTitle = "Pick a vocal";
    static constexpr const char* dialogPatterns =
        "*.wav;*.WAV;*.mp3;*.MP3;*.aif;*.AIF;*.aiff;*.AIFF;*.flac;*.FLAC;*.ogg;*.OGG;*.m4a;*.M4A";

private:
    void finished (juce::uint32 launch, const juce::File& picked);

    ChopZarnProcessor& processor;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component::SafePointer<juce::Component> drawnIn; // the content holding the framework's own dialog; null for a native one
    bool launched = false;
    juce::uint32 launches = 0; // counts the dialogs launched, so that a completion knows whose it is

    JUCE_DECLARE_WEAK_REFERENCEABLE (VocalPicker)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalPicker)
};
