#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse events for driving a component's handlers without a person or a display: a press
    at `down` and the mouse now at `now`, both in the component's own coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> down, juce::Point<float> now)
{
    const auto time = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, time, down, time, 1,
                             down != now);
}

/** One press at down, a drag event at every point of path in turn, and the release. */
inline void pressDragRelease (juce::Component& component, juce::Point<float> down,
                              const std::vector<juce::Point<float>>& path)
{
    component.mouseDown (mouseAt (component, down, down));
    auto last = down;
    for (auto point : path)
    {
        component.mouseDrag (mouseAt (component, down, point));
        last = point;
    }
    component.mouseUp (mouseAt (component, down, last));
}
