#pragma once

// Runs the built arvenstrom-cli as a separate process, as a user's shell would.

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

struct CliRun
{
    int exitStatus = -1;      // -1 when the program did not exit normally
    std::string output;       // standard output
    std::string errors;       // standard error
    long peakMemoryKib = 0;   // the program's largest resident set, by the system's accounting
    bool timedOut = false;    // killed for running past its time
};

/** Bounds for a run of a program that must neither hang nor allocate without end, and
    variables to add to its environment. */
struct RunOptions
{
    int seconds = 0;              // 0: no limit; past it, the program is killed
    int largestAllocationMib = 0; // 0: no limit; enforced where AddressSanitizer is on
    juce::StringArray environment; // "NAME=value"
    juce::String standardOutput;   // a path such as /dev/full; empty: a file read back into the run
    int addressSpaceLimitKib = 0;  // 0: no limit; else the program's address space, as ulimit -v sets it
    std::function<void (int processId)> whileRunning; // called once the program has started, before waiting for it
};

/** Whether the program started as processId has ended, without collecting its status. */
bool hasEnded (int processId);

/** Runs the program with the arguments in folder; standard output and standard error go to
    files (not terminals) outside folder, so that folder holds only what the program wrote. */
CliRun runCli (const juce::StringArray& arguments, const juce::File& folder, const RunOptions& options = {});

/** Whether this test program was built with AddressSanitizer, whose shadow memory makes a
    resident set say nothing of the program's own needs. */
bool isAddressSanitized();

/** Runs the program with standard error on a pseudo-terminal and returns what that terminal
    received; standard output goes to a file. */
CliRun runCliWithTerminalErrors (const juce::StringArray& arguments, const juce::File& folder);

/** The names of the files and folders in folder, sorted; hidden ones included. */
juce::StringArray namesIn (const juce::File& folder);
