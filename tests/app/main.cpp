#include "app/HalvexApplication.h"

#include "tests/app/X11Properties.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // Registered like the program's own factory (never called here), so that JUCE treats the
    // run as a standalone application: only then does it set up Xlib for threads and install
    // its X error handlers, which the window tests rely on as the program does.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new HalvexApplication(); };

    X11Properties::createWindowManagerAtoms();

    // One message loop and one set of framework singletons for the whole run.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
