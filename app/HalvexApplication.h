#pragma once

#include "app/DarkLookAndFeel.h"
#include "app/MainWindow.h"
#include "app/Platform.h"

/** The application object: installs the look-and-feel, opens the main window, and takes
    both down again in the reverse order at exit. While it runs, no window event is left
    waiting in the platform's queue (see Platform::WindowEventPump). */
class HalvexApplication final : public juce::JUCEApplication
{
public:
    HalvexApplication() = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

private:
    // Declared before the window, so that on destruction the window goes first and the
    // look-and-feel it draws with goes last.
    std::unique_ptr<DarkLookAndFeel> lookAndFeel;
    std::unique_ptr<Platform::WindowEventPump> windowEventPump;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvexApplication)
};
