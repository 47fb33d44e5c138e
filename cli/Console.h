#pragma once

#include <juce_core/juce_core.h>

/** Where a command's messages go. Results for people go to standard output unless --quiet or
    --json; JSON goes to standard output whenever --json asks for it; warnings and errors always
    go to standard error. */
class Console
{
public:
    /** prefix starts every warning, e.g. "arvenstrom-cli generate". */
    Console (const juce::String& prefix, bool quiet, bool json);

    bool wantsJson() const { return json; }

    /** A progress bar goes to standard error only when it is a terminal, and not with --quiet. */
    bool wantsProgress() const;

    void print (const juce::String& line) const;
    void printJson (const juce::var& value) const;
    void warn (const juce::String& message) const;

    /** "prefix: message" on standard error, for a failure that does not end the command. */
    void error (const juce::String& message) const;

    /** Why the first write to standard output that failed did: "No space left on device". */
    static juce::String outputError();

    /** "prefix: message" on standard error. */
    static void printError (const juce::String& prefix, const juce::String& message);

private:
    juce::String prefix;
    bool quiet;
    bool json;
};

/** The command's name as messages begin with it: "arvenstrom-cli". */
constexpr const char* programName = "arvenstrom-cli";
