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
    juce::String work;                     // "the deconvolution": what running out of memory stopped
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
Command calibrateCommand();

/** The arguments after the command's name, read against its options and the general ones. */
ParsedArguments parseCommandArguments (const Command& command, const juce::StringArray& arguments);

/** "arvenstrom-cli 0.1.1" */
juce::String versionText();

/** A path as given on the command line: relative to the current folder. */
juce::File fileFromArgument (const juce::String& path);

/** The file that the option names, nothing when it is not given. */
std::optional<juce::File> fileOption (const ParsedArguments& arguments, const juce::String& name);

/** The one file operand of a command; UsageError "no <what> given" without one, and for more
    than one. */
juce::File fileOperand (const ParsedArguments& arguments, const juce::String& what);

/** The value of a prefix option (--plot, --csv), empty when it is not given; UsageError for an
    empty prefix. A folder (one that exists, or any path ending in a separator) puts the files
    into it, named after namingFile: "plots/" and rec.wav give plots/rec_etc.png. */
juce::String filePrefixFrom (const ParsedArguments& arguments, const juce::String& option, const juce::File& namingFile);

/** The whole number of a channel option, counted from 1; UsageError for one below that, with
    the number of channels that file (described by what: "recording") has when it can be read. */
int channelOption (const ParsedArguments& arguments, const juce::String& name, const juce::File& file, const juce::String& what);

/** RunError for a folder given where a file is read: "<folder>: is a folder, not <what> file",
    what being "a recording". */
void refuseFolder (const juce::File& file, const juce::String& what);

/** readRecording's result, or its message as a RunError; refuseFolder's error for a folder. */
Recording readRecordingOrFail (const juce::File& file, int channel, const juce::String& what, bool roomToDeconvolve = false);
