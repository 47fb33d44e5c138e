#include "app/HalvexApplication.h"

const juce::String HalvexApplication::getApplicationName()
{
    return "Arvenstrom";
}

const juce::String HalvexApplication::getApplicationVersion()
{
    return ARVENSTROM_VERSION_STRING;
}

bool HalvexApplication::moreThanOneInstanceAllowed()
{
    // A second launch hands its (unused) command line to the running instance and exits.
    return false;
}

void HalvexApplication::initialise (const juce::String&)
{
    // The look-and-feel must be the default before the window exists, so that the window
    // picks up its background colour.
    lookAndFeel = std::make_unique<DarkLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    windowEventPump = std::make_unique<Platform::WindowEventPump>();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void HalvexApplication::shutdown()
{
    mainWindow.reset();
    windowEventPump.reset();

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
}
