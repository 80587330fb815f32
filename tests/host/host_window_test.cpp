#include "HostFixture.h"
#include "HostWindow.h"
#include "ScreenGrab.h"

#include <gtest/gtest.h>

namespace
{

using host::HostWindow;

/** What the display shows of area, as an image. */
juce::Image grab (juce::Rectangle<int> area)
{
    const auto pixels = host::grabScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Image image (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
    if (pixels.size() == (size_t) area.getWidth() * (size_t) area.getHeight())
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) y * (size_t) area.getWidth() + (size_t) x]));
    return image;
}

/** The rightmost column in the top rows of image that shows the title's pink, or -1. */
int titleRight (const juce::Image& image, int rows)
{
    const juce::Colour pink (0xffef45a0u);
    int right = -1;
    for (int y = 0; y < juce::jmin (rows, image.getHeight()); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - pink.getRed()) + std::abs (p.getGreen() - pink.getGreen())
                    + std::abs (p.getBlue() - pink.getBlue()) < 30)
                right = juce::jmax (right, x);
        }
    return right;
}

bool displayAvailable() { return host::countMappedTopWindows() >= 0; }

juce::File vocalFile (const char* name) { return juce::File (PELLORAN_VOCALS_DIR).getChildFile (name); }

TEST (HostWindow, OpensResizesClosesAndReopensTheEditor)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";

    const int windowsBefore = host::countMappedTopWindows();
    auto plugin = host::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    int designTitleRight = -1;
    {
        HostWindow window (plugin->createEditorIfNeeded());
        ASSERT_NE (window.editor, nullptr);
        EXPECT_EQ (window.getWidth(), 960) << "the display is large enough for the design size";
        EXPECT_EQ (window.getHeight(), 732);

        // The plug-in paints into its view inside the host's window: the title shows.
        EXPECT_TRUE (host::pumpUntil ([&] { return titleRight (grab (window.getScreenBounds()), 100) > 0; }, 5000))
            << "the plug-in's view never drew into the host's window";
        designTitleRight = titleRight (grab (window.getScreenBounds()), 100);

        // The host resizes the view; the plug-in draws its content scaled by 1.5.
        window.editor->setSize (1440, 1098);
        EXPECT_EQ (window.getWidth(), 1440);
        EXPECT_EQ (window.getHeight(), 1098);
        EXPECT_TRUE (host::pumpUntil ([&]
        {
            const int right = titleRight (grab (window.getScreenBounds()), 150);
            return std::abs (right - designTitleRight * 1.5) < 6.0;
        }, 5000)) << "title right edge " << titleRight (grab (window.getScreenBounds()), 150)
                  << ", expected about " << designTitleRight * 1.5;
    }
    host::pumpMessages (300);
    EXPECT_EQ (host::countMappedTopWindows(), windowsBefore) << "a window stayed behind after closing";
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);

    // Opened again it starts afresh, at its first size.
    {
        HostWindow window (plugin->createEditorIfNeeded());
        ASSERT_NE (window.editor, nullptr);
        EXPECT_EQ (window.getWidth(), 960);
        EXPECT_TRUE (host::pumpUntil ([&] { return titleRight (grab (window.getScreenBounds()), 100) == designTitleRight; }, 5000));
    }
    host::pumpMessages (300);
    EXPECT_EQ (host::countMappedTopWindows(), windowsBefore);
}

/** The vocal strip's area as the screen shows it in an open editor at the design size. */
juce::Image vocalStripOf (const HostWindow& window)
{
    return grab (juce::Rectangle<int> (16, 64, 928, 86) + window.getScreenPosition());
}

/** Share of pixels that differ noticeably between two images of one size. */
double differingShare (const juce::Image& a, const juce::Image& b);

/** The editor in window has drawn, and its vocal strip shows something else than empty. */
bool showsAVocal (const HostWindow& window, const juce::Image& empty)
{
    return titleRight (grab (window.getScreenBounds()), 100) > 0 && differingShare (vocalStripOf (window), empty) > 0.05;
}

double differingShare (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 1.0;

    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                    + std::abs (p.getBlue() - q.getBlue()) > 30)
                ++differing;
        }
    return differing / (double) (a.getWidth() * a.getHeight());
}

TEST (HostWindow, ARestoredProjectsVocalShowsInTheReopenedEditor)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";

    // What the strip shows with no vocal.
    juce::Image empty;
    {
        auto fresh = host::loadPlugin();
        ASSERT_NE (fresh, nullptr);
        HostWindow window (fresh->createEditorIfNeeded());
        ASSERT_TRUE (host::pumpUntil ([&] { return titleRight (grab (window.getScreenBounds()), 100) > 0; }, 5000));
        host::pumpMessages (300);
        empty = vocalStripOf (window);
    }

    auto plugin = host::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);
    host::restoreWithVocal (*plugin, vocalFile ("sung-12s.wav"));
    {
        HostWindow window (plugin->createEditorIfNeeded());
        EXPECT_TRUE (host::pumpUntil ([&] { return showsAVocal (window, empty); }, 30000))
            << "the restored vocal never showed";
    }
    host::pumpMessages (300);

    // Closed and opened again: the vocal is there from the start.
    {
        HostWindow window (plugin->createEditorIfNeeded());
        EXPECT_TRUE (host::pumpUntil ([&] { return showsAVocal (window, empty); }, 3000))
            << "the reopened editor lost the vocal";
    }
    plugin->releaseResources();
}

TEST (HostWindow, PlugInDestroyedWithItsEditorOpenLeavesNothingBehind)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";

    const int windowsBefore = host::countMappedTopWindows();
    {
        auto plugin = host::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (44100.0, 512);
        // An analysis is running when the host tears everything down.
        host::restoreWithVocal (*plugin, vocalFile ("spoken-15s.ogg"));
        auto window = std::make_unique<HostWindow> (plugin->createEditorIfNeeded());
        host::pumpMessages (400);

        // As a host closing a project: the view goes, then at once the plug-in, with no
        // message handled in between.
        window.reset();
        plugin.reset();
    }
    host::pumpMessages (500);
    EXPECT_EQ (host::countMappedTopWindows(), windowsBefore);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

} // namespace
