// close_window <window id>: asks an X11 window to close the way a window manager does when
// the user clicks its close button, with a WM_DELETE_WINDOW message. (xdotool windowclose
// destroys the window instead, which no program can answer.)
//
// close_window --intern-atoms: creates the atom names that a window manager creates when it
// starts. JUCE looks them up once when it connects and leaves out whatever is missing, so on
// a bare X server this must run before the program starts, or it never hears the message.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <window id> | --intern-atoms\n", argv[0]);
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "cannot open the display\n");
        return 1;
    }

    const auto protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const auto deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    if (std::strcmp (argv[1], "--intern-atoms") == 0)
    {
        XCloseDisplay (display);
        return 0;
    }

    const auto window = static_cast<Window> (std::strtoul (argv[1], nullptr, 0));

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (deleteWindow);
    event.xclient.data.l[1] = CurrentTime;

    const auto sent = XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
    return sent != 0 ? 0 : 1;
}
