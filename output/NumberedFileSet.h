#pragma once

#include "output/FileWriter.h"

/** One file of a set: its name is the output name, then suffix ("_ir"), then the set's number
    when it has one, then extension (".wav"). */
struct SetFile
{
    juce::String suffix;
    juce::String extension;
    FileWriter write;
};

struct FileSetResult
{
    juce::Array<juce::File> files; // the names taken, in the order given; empty on failure
    juce::String errorMessage;     // names the file and the reason; empty on success

    bool succeeded() const { return errorMessage.isEmpty(); }
};

/** Writes every file of the set into folder (created when missing) without replacing any
    file: all of them share one number, "_1", "_2", ..., the first under which none of them
    exists, or none while the plain names are all free. Each is written completely under a
    temporary name first; only then are they moved into place, each in a step that fails
    rather than replace, so a set written meanwhile by someone else pushes this one on to the
    next number. Either the whole set ends up in place or none of it, and the error says why.
    Runs off the message thread. */
FileSetResult writeNumberedFileSet (const juce::File& folder, const juce::String& outputName, const std::vector<SetFile>& files);

/** Writes the set under its plain names, replacing the files that have them, each move in one
    step; for a user who has agreed to replace an earlier set. Every file is complete before
    any is moved; a move that fails takes back the ones already placed. */
FileSetResult writeFileSetReplacing (const juce::File& folder, const juce::String& outputName, const std::vector<SetFile>& files);

/** Whether any file of the set exists under its plain name in folder. */
bool fileSetExists (const juce::File& folder, const juce::String& outputName, const std::vector<SetFile>& files);
