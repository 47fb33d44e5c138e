#pragma once

// Runs the built arvenstrom-cli as a separate process, as a user's shell would.

#include <juce_core/juce_core.h>

#include <string>

struct CliRun
{
    int exitStatus = -1;  // -1 when the program did not exit normally
    std::string output;   // standard output
    std::string errors;   // standard error
};

/** Runs the program with the arguments in folder; standard output and standard error go to
    files (not terminals) outside folder, so that folder holds only what the program wrote. */
CliRun runCli (const juce::StringArray& arguments, const juce::File& folder);

/** runCli with standard output going into outputPath, such as /dev/full. */
CliRun runCliWithOutputInto (const juce::StringArray& arguments, const juce::File& folder, const juce::String& outputPath);

/** runCli with the program's address space limited to kilobytes. */
CliRun runCliWithMemoryLimit (const juce::StringArray& arguments, const juce::File& folder, int kilobytes);

/** Runs the program with standard error on a pseudo-terminal and returns what that terminal
    received; standard output goes to a file. */
CliRun runCliWithTerminalErrors (const juce::StringArray& arguments, const juce::File& folder);

/** The names of the files and folders in folder, sorted; hidden ones included. */
juce::StringArray namesIn (const juce::File& folder);
