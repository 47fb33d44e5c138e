#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "tests/app/X11Properties.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace X11Properties
{
namespace
{
    struct Property
    {
        Property (void* nativeWindowHandle, const char* name)
        {
            auto* display = juce::XWindowSystem::getInstance()->getDisplay();
            const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeWindowHandle));
            const auto atom = juce::XWindowSystemUtilities::Atoms::getCreating (display, name);
            juce::X11Symbols::getInstance()->xSync (display, False);
            read = std::make_unique<juce::XWindowSystemUtilities::GetXProperty> (display, window, atom, 0L, 100000L, false, AnyPropertyType);
        }

        bool hasType (const char* typeName, int format) const
        {
            auto* display = juce::XWindowSystem::getInstance()->getDisplay();
            return read->success && read->data != nullptr && read->actualFormat == format
                   && read->actualType == juce::XWindowSystemUtilities::Atoms::getCreating (display, typeName);
        }

        std::unique_ptr<juce::XWindowSystemUtilities::GetXProperty> read;
    };
}

std::optional<std::string> readUtf8String (void* nativeWindowHandle, const char* propertyName)
{
    const Property property (nativeWindowHandle, propertyName);

    if (! property.hasType ("UTF8_STRING", 8))
        return std::nullopt;

    return std::string (reinterpret_cast<const char*> (property.read->data), property.read->numItems);
}

std::vector<std::uint32_t> readCardinals (void* nativeWindowHandle, const char* propertyName)
{
    const Property property (nativeWindowHandle, propertyName);

    if (! property.hasType ("CARDINAL", 32))
        return {};

    // Xlib hands out 32-bit items as longs.
    const auto* items = reinterpret_cast<const long*> (property.read->data);
    return std::vector<std::uint32_t> (items, items + property.read->numItems);
}

bool sendCloseRequest (void* nativeWindowHandle)
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = x11->xOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeWindowHandle));
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x11->xInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (x11->xInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;

    x11->xSendEvent (display, window, False, NoEventMask, &event);
    x11->xSync (display, False);
    x11->xCloseDisplay (display);
    return true;
}

void roundTripOnJucesDisplay()
{
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    juce::X11Symbols::getInstance()->xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
}

void createWindowManagerAtoms()
{
    auto* x11 = juce::X11Symbols::getInstance();

    // The framework loads libX11 when it connects; loading it again then is harmless.
    if (! x11->loadAllSymbols())
        return;

    if (auto* display = x11->xOpenDisplay (nullptr))
    {
        x11->xInternAtom (display, "WM_PROTOCOLS", False);
        x11->xInternAtom (display, "WM_DELETE_WINDOW", False);
        x11->xCloseDisplay (display);
    }
}
}
