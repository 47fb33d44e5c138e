#include "MeasureWindow.h"

#include "SetupMemory.h"

namespace
{
    constexpr int windowGap = 8;
} // namespace

MeasureWindow::MeasureWindow (MeasureComponent& contentToShow, juce::PropertiesFile* userSettings,
                              juce::Component& mainWindowContent, std::function<void()> onCloseRequested)
    : juce::DocumentWindow ("Measure", mainWindowContent.findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons),
      content (contentToShow),
      settings (userSettings),
      closeRequested (std::move (onCloseRequested))
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (&content, true);
    setResizable (true, false);
    setResizeLimits (MeasureComponent::minimumWidth, MeasureComponent::minimumHeight, 1 << 14, 1 << 14);

    // The framework keeps a remembered place on a screen that is still there.
    if (! restoreWindowStateFromString (recallMeasureWindowState (settings)))
        placeBeside (mainWindowContent);

    content.windowOpened();
    backBuffer.emplace (*this);
    setVisible (true);
}

MeasureWindow::~MeasureWindow()
{
    rememberMeasureWindowState (settings, getWindowStateAsString());
    content.windowClosed();
    clearContentComponent();
}

void MeasureWindow::closeButtonPressed()
{
    closeRequested();
}

/** To the right of the main window where the screen has room, otherwise as far right as it
    fits; the main window itself is never moved. */
void MeasureWindow::placeBeside (juce::Component& mainWindowContent)
{
    const auto* mainWindow = mainWindowContent.getTopLevelComponent();
    const auto mainBounds = mainWindow->getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (mainBounds);
    const auto screen = display != nullptr ? display->userArea : mainBounds;

    auto bounds = getBounds().withPosition (mainBounds.getRight() + windowGap, mainBounds.getY());
    setBounds (bounds.constrainedWithin (screen));
}
