#pragma once

#include "MeasureComponent.h"
#include "WindowBackBuffer.h"

#include <functional>
#include <optional>

/** The measurement window, opened beside the main window by its Measure... button, or where
    the user left it last time. It shows a MeasureComponent that outlives it, so that closing
    and opening it again loses neither the setup nor the result. */
class MeasureWindow final : public juce::DocumentWindow
{
public:
    /** onCloseRequested runs when the user closes the window; its owner then deletes it. */
    MeasureWindow (MeasureComponent& contentToShow, juce::PropertiesFile* userSettings,
                   juce::Component& mainWindowContent, std::function<void()> onCloseRequested);
    ~MeasureWindow() override;

    MeasureComponent& getMeasureComponent() { return content; }

    void closeButtonPressed() override;

private:
    void placeBeside (juce::Component& mainWindowContent);

    MeasureComponent& content;
    juce::TooltipWindow tooltips; // for the window's widgets: the reasons of the room's figures
    juce::PropertiesFile* const settings;
    const std::function<void()> closeRequested;
    std::optional<WindowBackBuffer> backBuffer; // made once the window has its place, before it shows

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasureWindow)
};
