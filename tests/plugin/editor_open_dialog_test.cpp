#include "ContentTestSupport.h"
#include "NativeOpenDialog.h"
#include "VocalPicker.h"
#include "XKeystroke.h"
#include "editor/MouseEvents.h"
#include "editor/SheetFile.h"
#include "editor/XErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Where neither zenity nor kdialog is installed, the framework draws its own open dialog.
// It must open inside the editor, never as a window of its own that the host's window can
// cover while the editor waits for it, and close with Escape and with Cancel.

namespace
{
using contenttest::EditorOnProcessor;

/** The editor in a real window at the given width, with the strip's dialog as the framework
    shows it. */
struct EditorWindow
{
    explicit EditorWindow (int width)
    {
        ignoreXErrors();
        VocalPicker::setLauncher ({});
        e.editor->setSize (width, width * ChopZarnEditor::designHeight / ChopZarnEditor::designWidth);
        e.editor->addToDesktop (0);
        e.editor->setVisible (true);
        testutil::dispatchUntil ([this] { return e.editor->isShowing(); }, 2000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    ~EditorWindow() { closeEditor(); }

    /** Closes the editor as a host does; the processor stays. */
    void closeEditor()
    {
        if (e.editor == nullptr)
            return;
        e.editor->removeFromDesktop();
        e.processor.editorBeingDeleted (e.editor.get());
        e.editor.reset();
    }

    /** A click on the strip, as a person makes it. */
    void clickStrip()
    {
        auto& strip = e.content().vocalStrip;
        strip.mouseUp (mouseEventAt (strip, { 400.0f, 40.0f }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    /** The framework's own dialog where it sits in the content; null when there is none. */
    juce::FileChooserDialogBox* dialog()
    {
        for (auto* child : e.content().getChildren())
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
                return box;
        return nullptr;
    }

    EditorOnProcessor e;
};

template <typename Type>
Type* findChild (juce::Component& parent, const std::function<bool (Type&)>& matches = nullptr)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child))
            if (matches == nullptr || matches (*typed))
                return typed;
        if (auto* deeper = findChild<Type> (*child, matches))
            return deeper;
    }
    return nullptr;
}

juce::TextButton* buttonNamed (juce::Component& dialog, const juce::String& text)
{
    return findChild<juce::TextButton> (dialog, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
}

bool noNativeDialog()
{
    return std::getenv ("DISPLAY") != nullptr && ! NativeOpenDialog::find().has_value();
}

constexpr const char* needsOwnDialog =
    "needs an X display and no zenity or kdialog (scripts/test.sh gives the first; the set-up installs neither)";

} // namespace

TEST (EditorOpenDialog, OpensInsideTheEditorAndClosesWithEscapeAndCancel)
{
    if (! noNativeDialog())
        GTEST_SKIP() << needsOwnDialog;

    struct Case { const char* how; int width; std::function<void (EditorWindow&, juce::FileChooserDialogBox&)> close; };
    const std::vector<Case> cases {
        { "Escape", 960, [] (EditorWindow& w, juce::FileChooserDialogBox&)
          {
              ASSERT_TRUE (sendKeystroke (*w.e.editor->getPeer(), escapeKeysym));
          } },
        { "Cancel", 768, [] (EditorWindow&, juce::FileChooserDialogBox& dialog)
          {
              auto* cancel = buttonNamed (dialog, "Cancel");
              ASSERT_NE (cancel, nullptr);
              cancel->triggerClick();
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        EditorWindow w (c.width);
        w.clickStrip();

        auto* dialog = w.dialog();
        ASSERT_NE (dialog, nullptr) << "the dialog is a child of the content";
        EXPECT_EQ (dialog->getPeer(), w.e.editor->getPeer()) << "drawn in the editor's own window";
        EXPECT_TRUE (dialog->isShowing());
        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_TRUE (w.e.content().getLocalBounds().contains (dialog->getBounds()));
        EXPECT_EQ (dialog->getName(), "Pick a vocal");
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 1) << "no window of its own";

        // Looked at: the dialog over the editor at this size.
        const auto shot = w.e.editor->createComponentSnapshot (w.e.editor->getLocalBounds());
        EXPECT_TRUE (writeSheet (shot, "editor-open-dialog-" + juce::String (shot.getWidth()) + "x" + juce::String (shot.getHeight()) + ".png"));

        c.close (w, *dialog);
        EXPECT_TRUE (testutil::dispatchUntil ([&] { return w.dialog() == nullptr; }, 3000)) << "removed from the editor";
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_EQ (w.e.processor.source, nullptr);
        EXPECT_TRUE (w.e.processor.loadingName.isEmpty()) << "nothing was loaded";
    }
}

TEST (EditorOpenDialog, AFilePickedInItLoads)
{
    if (! noNativeDialog())
        GTEST_SKIP() << needsOwnDialog;

    testutil::TempFolder temp;
    const auto take = temp.file ("TAKE 3.WAV");
    ASSERT_TRUE (contenttest::vocalFile ("sung-male-9s.wav").copyFileTo (take));

    EditorWindow w (960);
    w.clickStrip();
    auto* dialog = w.dialog();
    ASSERT_NE (dialog, nullptr);
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    browser->setRoot (temp.folder);
    browser->setFileName (take.getFileName());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    auto* open = buttonNamed (*dialog, browser->getActionVerb());
    ASSERT_NE (open, nullptr);
    ASSERT_TRUE (open->isEnabled()) << "an upper-case extension is offered";
    open->triggerClick();

    EXPECT_TRUE (testutil::dispatchUntil ([&] { return w.dialog() == nullptr; }, 3000));
    ASSERT_TRUE (testutil::dispatchUntil ([&] { return w.e.processor.vocalName == "TAKE 3"; }, 20000));
    EXPECT_TRUE (w.e.processor.lastError.isEmpty());
}

TEST (EditorOpenDialog, GoesWithTheEditorAndTheNextEditorOpensItAgain)
{
    if (! noNativeDialog())
        GTEST_SKIP() << needsOwnDialog;

    EditorWindow w (960);
    w.clickStrip();
    juce::Component::SafePointer<juce::Component> dialog (w.dialog());
    ASSERT_NE (dialog, nullptr);

    // It has no process: nothing is left behind when it goes with the editor it is drawn in.
    w.closeEditor();
    EXPECT_EQ (dialog, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE (VocalPicker::of (w.e.processor).isOpen());

    w.e.editor.reset (dynamic_cast<ChopZarnEditor*> (w.e.processor.createEditor()));
    w.e.editor->addToDesktop (0);
    w.e.editor->setVisible (true);
    w.clickStrip();
    EXPECT_NE (w.dialog(), nullptr) << "a click in the next editor opens the dialog again";
}
