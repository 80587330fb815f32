#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <iostream>

/** Writes image as a PNG named name into the build folder's sheets, to be looked at by eye. */
inline testing::AssertionResult writeSheet (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (PELLORAN_SHEET_DIR).getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return testing::AssertionFailure() << "could not write " << file.getFullPathName();
    std::cout << "sheet: " << file.getFullPathName() << std::endl;
    return testing::AssertionSuccess();
}
