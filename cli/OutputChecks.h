#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Checks of a command's outputs made before any work, so that a command line that would
    destroy its own input, or fail only at its end, stops at once. */

/** A file that a command reads or writes, with the words that name it in messages:
    "the recording", "option '--report'". */
struct NamedFile
{
    juce::String name;
    juce::File file;
};

/** Throws UsageError when an output is an input (writing it would replace that input) or
    another output (only one of them would be left). Paths are compared as the files they lead
    to: relative ones from the current folder, through links and "..". */
void refuseClashingFiles (const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

/** Throws RunError, with the message writing it would give, when target cannot be written:
    its folder is missing, it is a folder, the file system takes no new file. Leaves nothing
    behind. */
void requireWritable (const juce::File& target);

/** Throws UsageError unless the file's name ends in .wav: the responses and recordings are
    written as WAV files only, and another extension would misname them. */
void requireWavName (const NamedFile& output);
