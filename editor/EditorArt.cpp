#include "EditorArt.h"

#include "Backdrops.h"
#include "HandDrawn.h"
#include "Theme.h"

namespace
{
/** Holds the art until the framework shuts down: a host shuts it down after its last
    instance has gone, so the memory is not kept while nothing can show it. */
struct ArtHolder : juce::DeletedAtShutdown
{
    ~ArtHolder() override { clearSingletonInstance(); }

    std::shared_ptr<const EditorArt> art;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ArtHolder)
};

JUCE_IMPLEMENT_SINGLETON (ArtHolder)

int made = 0;

std::shared_ptr<const EditorArt> makeArt()
{
    auto art = std::make_shared<EditorArt>();

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (theme::display (40.0f).withExtraKerningFactor (0.03f), "PELLORAN", 0.0f, 0.0f);
    juce::Path lettering;
    glyphs.createPath (lettering);
    lettering.applyTransform (juce::AffineTransform::scale (1.14f, 1.0f).translated (20.0f, 48.0f));

    art->title = theme::liquify (lettering, 9, 2.2f, 1.6f);
    art->titleShadow = art->title;
    art->titleShadow.applyTransform (juce::AffineTransform::translation (3.0f, 3.0f));

    art->ripple = theme::makeRipple (1500, 14, 7);
    art->spray = theme::makeSpray (560, 380, 21, theme::pink, 2600);

    ++made;
    return art;
}
} // namespace

std::shared_ptr<const EditorArt> EditorArt::shared()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& art = ArtHolder::getInstance()->art;
    if (art == nullptr)
        art = makeArt();
    return art;
}

int EditorArt::timesMade()
{
    return made;
}

void EditorArt::forget()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* holder = ArtHolder::getInstanceWithoutCreating())
        holder->art.reset();
}
