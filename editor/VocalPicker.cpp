#include "VocalPicker.h"
#include "ChopZarnProcessor.h"

namespace
{
VocalPicker::Launcher& replacement()
{
    static VocalPicker::Launcher launcher;
    return launcher;
}
} // namespace

VocalPicker::VocalPicker (ChopZarnProcessor& p) : processor (p) {}

// A native dialog still open is ended here, with the instance.
VocalPicker::~VocalPicker() = default;

VocalPicker& VocalPicker::of (ChopZarnProcessor& processor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (processor.vocalPicker == nullptr)
        processor.vocalPicker = std::make_shared<VocalPicker> (processor);
    return *processor.vocalPicker;
}

void VocalPicker::open (juce::Component* content)
{
    if (launched)
        return;

    const auto& launcher = replacement();
    const auto program = launcher ? std::nullopt : NativeOpenDialog::find();

    launched = true;
    const auto launch = ++launches;
    Completion completion = [picker = juce::WeakReference<VocalPicker> (this), launch] (const juce::File& picked)
    {
        if (picker != nullptr)
            picker->finished (launch, picked);
    };

    chooser.reset();
    drawnIn = nullptr;
    if (launcher)
    {
        launcher (std::move (completion));
    }
    else if (program)
    {
        // Killed with the instance, it is collected by one of the instance's workers.
        native = std::make_unique<NativeOpenDialog> ([&p = processor] (std::shared_ptr<const void>&& collection)
        {
            return p.letGo (collection);
        });
        if (! native->start (*program, dialogTitle, dialogPatterns,
                             juce::File::getSpecialLocation (juce::File::userHomeDirectory), completion))
            completion ({});
    }
    else
    {
        // The framework's own dialog is drawn inside the content: it covers the editor at every
        // window size, is drawn with it in its fonts, and can never fall behind the host's
        // window while it holds the editor modal.
        drawnIn = content;
        chooser = std::make_unique<juce::FileChooser> (dialogTitle, juce::File(), dialogPatterns, false, false, content);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [completion] (const juce::FileChooser& done) { completion (done.getResult()); });
    }
}

void VocalPicker::finished (juce::uint32 launch, const juce::File& picked)
{
    // Only the dialog still open may answer: not one that went with its editor.
    if (! launched || launch != launches)
        return;

    launched = false;
    // A cancelled dialog gives an empty file, which loads nothing. Whether the picked one is
    // still there is the decode worker's to find out: the message thread never touches a
    // vocal's drive.
    processor.loadVocalIfThere (picked, true);
}

void VocalPicker::contentClosing (const juce::Component* content)
{
    if (content == nullptr || drawnIn.getComponent() != content)
        return;

    chooser.reset();
    drawnIn = nullptr;
    launched = false;
}

void VocalPicker::setLauncher (Launcher launcher)
{
    replacement() = std::move (launcher);
}
