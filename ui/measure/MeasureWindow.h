#pragma once

#include "MeasureComponent.h"

#include <functional>

/** The measurement window, opened beside the main window by its Measure... button. Closing it
    cancels a running measurement and waits for it. */
class MeasureWindow final : public juce::DocumentWindow
{
public:
    /** onCloseRequested runs when the user closes the window; its owner then deletes it. */
    MeasureWindow (MeasureHost host, juce::Component& mainWindowContent, std::function<void()> onCloseRequested);

    MeasureComponent& getMeasureComponent() { return content; }

    void closeButtonPressed() override;

private:
    void placeBeside (juce::Component& mainWindowContent);

    MeasureComponent content;
    const std::function<void()> closeRequested;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasureWindow)
};
