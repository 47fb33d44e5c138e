#pragma once

#include "cli/Arguments.h"
#include "cli/Console.h"

#include <functional>

/** One command of the program: what its help says about it, and its work. */
struct Command
{
    juce::String name;
    juce::String summary;                  // one line, for the program's help
    juce::String operands;                 // what follows the options in the usage line
    juce::StringArray description;         // paragraphs
    std::vector<OptionSection> sections;   // the command's own options; the general ones are added
    juce::StringArray examples;            // command lines, each followed by what it does
    std::function<void (const ParsedArguments&, const Console&)> run; // throws UsageError, RunError
};

Command generateCommand();
Command deconvolveCommand();

/** "arvenstrom-cli 0.1.1" */
juce::String versionText();

/** A path as given on the command line: relative to the current folder. */
juce::File fileFromArgument (const juce::String& path);
