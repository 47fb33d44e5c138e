#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace systemError
{
// strerror_r comes in two flavours: GNU's returns the text, which need not be in the buffer;
// POSIX's fills the buffer and returns 0.
inline const char* textOf (const char* gnuText, const char*) { return gnuText; }
inline const char* textOf (int posixResult, const char* buffer) { return posixResult == 0 ? buffer : "Unknown error"; }

/** The system's own words for an errno value, e.g. "No space left on device". Unlike
    std::strerror (which libstdc++'s error categories also call), safe on any thread. */
inline juce::String describe (int errorNumber)
{
    char buffer[256] {};

   #if JUCE_WINDOWS
    strerror_s (buffer, sizeof (buffer), errorNumber);
    return buffer;
   #else
    return textOf (strerror_r (errorNumber, buffer, sizeof (buffer)), buffer);
   #endif
}
} // namespace systemError
