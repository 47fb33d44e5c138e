#include "cli/Console.h"

#include <iostream>

#include <unistd.h>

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
}

void Console::printJson (const juce::var& value) const
{
    std::cout << juce::JSON::toString (value) << std::endl;
}

void Console::warn (const juce::String& message) const
{
    printError (prefix, "warning: " + message);
}

void Console::printError (const juce::String& messagePrefix, const juce::String& message)
{
    std::cerr << messagePrefix << ": " << message << std::endl;
}
