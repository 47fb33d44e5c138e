#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** Reads properties of the test's own X11 windows, through the display that JUCE opened. */
namespace X11Properties
{
    /** The property's value if it is of type UTF8_STRING, else nothing. */
    std::optional<std::string> readUtf8String (void* nativeWindowHandle, const char* propertyName);

    /** The property's 32-bit items (CARDINAL), empty if it is missing or of another type. */
    std::vector<std::uint32_t> readCardinals (void* nativeWindowHandle, const char* propertyName);

}
