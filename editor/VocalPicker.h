#pragma once

#include "NativeOpenDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ChopZarnProcessor;

/** The open dialog through which a click on the vocal strip picks a vocal: one at a time for
    each instance, kept by the instance rather than by an editor.

    Where zenity or kdialog is installed, the dialog is that program, run as a child of the host
    (editor/NativeOpenDialog.h). The user may still be about to answer it, so it is never thrown
    away while open: a click meanwhile starts no second one, closing the editor leaves it up, and
    a file picked in it loads into the instance whether or not an editor is open. Only the
    instance going ends it, and its process is then killed and collected.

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
        framework's own dialog is drawn (a native dialog has no parent). */
    void open (juce::Component* content);

    /** An editor's content is going: the framework's own dialog drawn in it goes too; a native
        dialog stays open. */
    void contentClosing (const juce::Component* content);

    /** A dialog has been launched and has not finished. */
    bool isOpen() const noexcept { return launched; }

    /** Takes what a dialog ended with: the file picked, or an empty one when it was cancelled. */
    using Completion = NativeOpenDialog::Completion;

    /** Shows a native dialog and calls completion once it finishes. */
    using Launcher = std::function<void (Completion completion)>;

    /** Replaces the native dialog of every picker (for tests), whether or not a dialog program
        is installed. An empty function puts the real one back. */
    static void setLauncher (Launcher launcher);

    /** The open dialog's title and its file filter (which leaves out ".caf", which a drop takes).
        Each extension is also given in capitals: GTK's filter is case-sensitive. */
    static constexpr const char* dialogTitle = "Pick a vocal";
    static constexpr const char* dialogPatterns =
        "*.wav;*.WAV;*.mp3;*.MP3;*.aif;*.AIF;*.aiff;*.AIFF;*.flac;*.FLAC;*.ogg;*.OGG;*.m4a;*.M4A";

private:
    void finished (juce::uint32 launch, const juce::File& picked);

    ChopZarnProcessor& processor;
    std::unique_ptr<NativeOpenDialog> native;  // the last native dialog started
    std::unique_ptr<juce::FileChooser> chooser; // the framework's own dialog, while drawn
    juce::Component::SafePointer<juce::Component> drawnIn; // the content holding the framework's own dialog
    bool launched = false;
    juce::uint32 launches = 0; // counts the dialogs launched, so that a completion knows whose it is

    JUCE_DECLARE_WEAK_REFERENCEABLE (VocalPicker)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalPicker)
};
