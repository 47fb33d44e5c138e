#pragma once

#include <juce_core/juce_core.h>

/** The steps that put an output file in place safely, shared by every writer of files: a
    temporary file beside the target, the target's folders, and a move that either reserves
    the name or replaces what has it. */

/** "<path>: <reason>". */
juce::Result failureAt (const juce::File& file, const juce::String& reason);

/** A new name in folder that no other writer, in this process or another, uses at the same
    time; hidden, so that the file left by a process that died mid-write stays out of the
    user's way. */
juce::File temporaryFileIn (const juce::File& folder);

/** Creates folder and its missing parents, failing with the system's reason for the step that
    failed. */
juce::Result createMissingFolders (const juce::File& folder);

/** How a move into a final name ended. A name found taken is a failure that the caller may
    step past by trying another number. */
struct MoveOutcome
{
    juce::Result result = juce::Result::ok(); // on failure: the target's path and the reason
    bool nameTaken = false;
};

/** Renames in one step that never replaces an existing entry, so that the move itself
    reserves the name. */
MoveOutcome moveWithoutReplacing (const juce::File& source, const juce::File& target);

/** Moves in one step over whatever has the target's name. */
MoveOutcome moveReplacing (const juce::File& source, const juce::File& target);
