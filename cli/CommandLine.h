#pragma once

#include <juce_core/juce_core.h>

/** Runs the program for the arguments that follow its name and returns its exit status:
    0 success, 1 failure, 2 bad usage. */
int runCommandLine (const juce::StringArray& arguments);
