#pragma once

#include "analysis/Recording.h"
#include "cli/Arguments.h"
#include "cli/Console.h"

#include <functional>
#include <optional>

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
Command analyseCommand();
Command devicesCommand();
Command measureCommand();

/** "arvenstrom-cli 0.1.1" */
juce::String versionText();

/** A path as given on the command line: relative to the current folder. */
juce::File fileFromArgument (const juce::String& path);

/** The file that the option names, nothing when it is not given. */
std::optional<juce::File> fileOption (const ParsedArguments& arguments, const juce::String& name);

/** The one file operand of a command; UsageError "no <what> given" without one, and for more
    than one. */
juce::File fileOperand (const ParsedArguments& arguments, const juce::String& what);

/** The value of --plot, empty when it is not given; UsageError for an empty prefix. */
juce::String plotPrefixFrom (const ParsedArguments& arguments);

/** readRecording's result, or its message as a RunError. */
Recording readRecordingOrFail (const juce::File& file, int channel);
