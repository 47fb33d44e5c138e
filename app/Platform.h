#pragma once

#include <juce_events/juce_events.h>

/** The few native calls the window makes itself, kept apart so that every platform compiles
    them and the Windows call sequence can be checked on any machine. */
namespace Platform
{
    /** Loads shared libraries and finds their functions; the system's own loader in the
        program, a recording fake in tests. */
    class LibraryLoader
    {
    public:
        virtual ~LibraryLoader() = default;

        virtual void* loadLibrary (const char* name) = 0;
        virtual void* findFunction (void* library, const char* name) = 0;
        virtual void freeLibrary (void* library) = 0;
    };

    // The signature of DwmSetWindowAttribute (HRESULT, HWND, DWORD, LPCVOID, DWORD),
    // spelled without the Windows headers.
   #if defined (_WIN32)
    using SetWindowAttributeFunction = long (__stdcall*) (void*, unsigned long, const void*, unsigned long);
   #else
    using SetWindowAttributeFunction = long (*) (void*, unsigned long, const void*, unsigned long);
   #endif

    inline constexpr const char* dwmLibraryName = "dwmapi.dll";
    inline constexpr const char* setWindowAttributeName = "DwmSetWindowAttribute";

    // DWMWA_USE_IMMERSIVE_DARK_MODE, and the number Windows 10 releases before 20H1 used for it.
    inline constexpr unsigned long immersiveDarkModeAttribute = 20;
    inline constexpr unsigned long legacyImmersiveDarkModeAttribute = 19;

    /** Asks the desktop window manager for a dark title bar on a native window. Both attribute
        numbers are always tried, because each Windows release knows at most one of them; the
        outcome does not matter to the program, so nothing is reported. */
    void useDwmDarkTitleBar (void* windowHandle, LibraryLoader& loader);

    /** Gives a peer's native window (ComponentPeer::getNativeHandle) a dark title bar where
        the platform has a way to ask for one: the desktop window manager on Windows, the GTK
        theme variant hint that X11 window managers read on Linux. */
    void useDarkTitleBar (void* nativeWindowHandle);

    /** Tells the window manager the smallest and largest size of a native window's client
        area, in physical pixels, keeping the rest of the size hints the window has. Needed
        on X11, where the framework's own hints lose their limits whenever it moves or
        resizes the window itself; elsewhere the framework's limits already hold. */
    void setWindowSizeLimits (void* nativeWindowHandle, int minWidth, int minHeight, int maxWidth, int maxHeight);

    /** Hands the framework the window events that wait in the X11 client library's queue.
        The framework reads window events when the display connection has data to read, but a
        round trip made outside its event handler (its own repaints make some) moves whatever
        the server sent meanwhile into that queue, where it waits for the next event to arrive:
        a window manager's close request could wait for ever in an idle window. A timer looks
        at the queue, which costs no trip to the server; elsewhere it does nothing. Create it on
        the message thread. */
    class WindowEventPump final : private juce::Timer
    {
    public:
        WindowEventPump();
        ~WindowEventPump() override;

    private:
        void timerCallback() override;

        JUCE_DECLARE_NON_COPYABLE (WindowEventPump)
    };
}
