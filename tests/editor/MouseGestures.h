#pragma once

#include "MouseEvents.h"

/** A press at `down` and the mouse now at `now`, both in the component's own coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> down, juce::Point<float> now)
{
    return mouseEventAt (component, now, down, down != now);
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
