#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** Reads properties of the test's own X11 windows, through the display that JUCE opened, and
    sends them what other clients send. */
namespace X11Properties
{
    /** The property's value if it is of type UTF8_STRING, else nothing. */
    std::optional<std::string> readUtf8String (void* nativeWindowHandle, const char* propertyName);

    /** The property's 32-bit items (CARDINAL), empty if it is missing or of another type. */
    std::vector<std::uint32_t> readCardinals (void* nativeWindowHandle, const char* propertyName);

    /** Sends the window a WM_DELETE_WINDOW request over a connection of its own, as a window
        manager does when the user clicks the close button, and waits until the server has it.
        False if no second connection could be opened. */
    bool sendCloseRequest (void* nativeWindowHandle);

    /** A round trip to the server on JUCE's display, from outside the framework's event handler:
        it moves every event the server has sent meanwhile into Xlib's queue. */
    void roundTripOnJucesDisplay();

    /** Creates the atoms of the window manager protocols, as a window manager does when it
        starts. The framework looks them up once, when it connects, and leaves out whatever is
        missing; so on a bare X server (kept from resetting) this must run before it connects. */
    void createWindowManagerAtoms();
}
