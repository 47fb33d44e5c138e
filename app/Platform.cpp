// The X11 declarations of the GUI module: the display JUCE has opened and the libX11
// functions it has already loaded at run time, so the program need not link libX11 itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

#if JUCE_LINUX
 #include <juce_events/native/juce_EventLoopInternal_linux.h>
#endif

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace Platform
{
void useDwmDarkTitleBar (void* windowHandle, LibraryLoader& loader)
{
    auto* library = loader.loadLibrary (dwmLibraryName);

    if (library == nullptr)
        return;

    if (auto* function = loader.findFunction (library, setWindowAttributeName))
    {
        const auto setWindowAttribute = reinterpret_cast<SetWindowAttributeFunction> (function);
        const juce::int32 enabled = 1; // a Windows BOOL

        setWindowAttribute (windowHandle, immersiveDarkModeAttribute, &enabled, sizeof (enabled));
        setWindowAttribute (windowHandle, legacyImmersiveDarkModeAttribute, &enabled, sizeof (enabled));
    }

    loader.freeLibrary (library);
}

#if JUCE_WINDOWS
namespace
{
    class SystemLibraryLoader final : public LibraryLoader
    {
    public:
        void* loadLibrary (const char* name) override
        {
            return LoadLibraryA (name);
        }

        void* findFunction (void* library, const char* name) override
        {
            return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
        }

        void freeLibrary (void* library) override
        {
            FreeLibrary (static_cast<HMODULE> (library));
        }
    };
}

void useDarkTitleBar (void* nativeWindowHandle)
{
    SystemLibraryLoader loader;
    useDwmDarkTitleBar (nativeWindowHandle, loader);
}

#elif JUCE_LINUX
void useDarkTitleBar (void* nativeWindowHandle)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    auto* display = windowSystem->getDisplay();
    const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeWindowHandle));
    const char variant[] = "dark";

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xChangeProperty (display,
                          window,
                          juce::XWindowSystemUtilities::Atoms::getCreating (display, "_GTK_THEME_VARIANT"),
                          juce::XWindowSystemUtilities::Atoms::getCreating (display, "UTF8_STRING"),
                          8,
                          PropModeReplace,
                          reinterpret_cast<const unsigned char*> (variant),
                          static_cast<int> (sizeof (variant) - 1));
    x11->xFlush (display);
}

void setWindowSizeLimits (void* nativeWindowHandle, int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    auto* display = windowSystem->getDisplay();
    const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeWindowHandle));

    // WM_NORMAL_HINTS as on the wire: flags, x, y, width, height, min width and height, max
    // width and height, then increments, aspects, base size and gravity.
    constexpr int numHintFields = 18;
    long hints[numHintFields] {};

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    {
        const juce::XWindowSystemUtilities::GetXProperty current (display, window, XA_WM_NORMAL_HINTS, 0, numHintFields,
                                                                 false, XA_WM_SIZE_HINTS);
        if (current.success && current.actualFormat == 32)
            std::copy_n (reinterpret_cast<const long*> (current.data),
                         std::min<unsigned long> (current.numItems, numHintFields),
                         hints);
    }

    hints[0] |= PMinSize | PMaxSize;
    hints[5] = minWidth;
    hints[6] = minHeight;
    hints[7] = maxWidth;
    hints[8] = maxHeight;

    auto* x11 = juce::X11Symbols::getInstance();
    x11->xChangeProperty (display, window, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*> (hints), numHintFields);
    x11->xFlush (display);
}

#else
void useDarkTitleBar (void*)
{
}
#endif

#if ! JUCE_LINUX
void setWindowSizeLimits (void*, int, int, int, int)
{
}
#endif

//==============================================================================
WindowEventPump::WindowEventPump()
{
   #if JUCE_LINUX
    // Short enough that an event caught in the queue is not noticed, long enough to cost nothing.
    startTimer (50);
   #endif
}

WindowEventPump::~WindowEventPump()
{
    stopTimer();
}

void WindowEventPump::timerCallback()
{
   #if JUCE_LINUX
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    int queuedEvents = 0;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        queuedEvents = x11->xEventsQueued (display, QueuedAlready);
    }

    // The framework's handler for the connection reads every queued event, as when data arrives.
    if (queuedEvents > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
   #endif
}
}
