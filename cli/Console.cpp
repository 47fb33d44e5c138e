#include "cli/Console.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include <unistd.h>

namespace
{
int firstOutputErrno = 0;

/** errno is only good right after the write that failed: keep it for the message. */
void noteOutputFailure()
{
    if (! std::cout && firstOutputErrno == 0)
        firstOutputErrno = errno != 0 ? errno : EIO;
}
} // namespace

Console::Console (const juce::String& messagePrefix, bool beQuiet, bool printJsonResults)
    : prefix (messagePrefix), quiet (beQuiet), json (printJsonResults)
{
}

bool Console::wantsProgress() const
{
    return ! quiet && isatty (STDERR_FILENO) == 1;
}

void Console::print (const juce::String& line) const
{
    if (! quiet && ! json)
        std::cout << line << std::endl;

    noteOutputFailure();
}

void Console::printJson (const juce::var& value) const
{
    std::cout << juce::JSON::toString (value) << std::endl;
    noteOutputFailure();
}

juce::String Console::outputError()
{
    noteOutputFailure();
    return std::strerror (firstOutputErrno != 0 ? firstOutputErrno : EIO);
}

void Console::warn (const juce::String& message) const
{
    printError (prefix, "warning: " + message);
}

void Console::error (const juce::String& message) const
{
    printError (prefix, message);
}

void Console::printError (const juce::String& messagePrefix, const juce::String& message)
{
    std::cerr << messagePrefix << ": " << message << std::endl;
}
