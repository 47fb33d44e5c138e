#pragma once

#include <juce_core/juce_core.h>

/** What an interruption (SIGINT, SIGTERM, SIGHUP) leaves behind: every temporary file of the
    process removed, and no set of files half in place. Writers record their temporary files
    and the files they put in place here; a program that installs the handlers then exits on a
    signal with 128 + its number, saying what was already in place. Without the handlers, the
    records are only kept. */
namespace interruption
{
/** A juce::TemporaryFile beside target, with the project's hidden temporary name, that an
    interruption removes as well. */
class TrackedTemporaryFile
{
public:
    explicit TrackedTemporaryFile (const juce::File& target);
    ~TrackedTemporaryFile();

    const juce::File& getFile() const { return temporary.getFile(); }
    const juce::File& getTargetFile() const { return temporary.getTargetFile(); }
    bool overwriteTargetFileWithTemporary() const { return temporary.overwriteTargetFileWithTemporary(); }

private:
    TrackedTemporaryFile (const juce::File& target, const juce::File& temporaryFile);

    int slot; // the record, which must outlive the file
    juce::TemporaryFile temporary;

    JUCE_DECLARE_NON_COPYABLE (TrackedTemporaryFile)
};

/** Notes that file has been put in place, for the message of a later interruption. */
void notePlaced (const juce::File& file);

/** Notes that a file put in place has moved on from `from` to `to` (or, when from was never
    recorded, that `to` has been put in place). */
void noteMoved (const juce::File& from, const juce::File& to);

/** A set of files put in place one by one with work in between, such as a sweep, its inverse
    and their settings: while one exists, an interruption removes the files already placed,
    so that the set is either whole or absent. Once it ends, for better or worse, its files
    stay (a failure keeps what was written, and says so). */
class SetInProgress
{
public:
    SetInProgress();
    ~SetInProgress();

    JUCE_DECLARE_NON_COPYABLE (SetInProgress)
};

/** Holds back an interruption for its lifetime, which must be short and bounded: the moves
    of a set of files into place. A signal that arrives meanwhile takes effect at the end. */
class Deferral
{
public:
    Deferral();
    ~Deferral();

    JUCE_DECLARE_NON_COPYABLE (Deferral)
};

/** For writers, right after they create a file: an interruption on another thread may have
    removed the files it knew of before this one existed, so this one goes too, and the thread
    waits for the exit. */
void removeIfInterrupted (const juce::File& created);

/** Handles SIGINT, SIGTERM and SIGHUP for the rest of the process: removes every temporary
    file recorded, writes "<prefix>: interrupted: nothing was written" (or the files already
    in place) to standard error and exits with 128 + the signal's number. */
void installHandlers (const juce::String& messagePrefix);

/** A seam for tests: raises the signal when the environment variable ARVENSTROM_INTERRUPT_AT
    is "<point>:<signal number>". */
void testPoint (const char* point);
} // namespace interruption
