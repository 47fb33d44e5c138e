#pragma once

#include "analysis/SweepReference.h"
#include "cli/Arguments.h"
#include "cli/OutputChecks.h"

/** --sweep and --inverse: an exported pair of files instead of settings. */
std::vector<CommandOption> sweepFileCommandOptions();

/** The files the sweep is read from: those of --settings, --sweep and --inverse, as messages
    name them. */
std::vector<NamedFile> sweepInputFiles (const ParsedArguments& arguments);

/** What describes the played sweep, for the report. */
struct SweepSource
{
    SweepReference reference;
    juce::var description; // the settings record, or the two files and the law when known
};

/** The sweep that the command line describes: regenerated in memory from the settings (as
    generate would write it, bit for bit), or read from the files of --sweep and --inverse with
    the law of --type/--start/--end/--time when those are given. Throws UsageError for options
    that do not fit together or values out of range, RunError for files that cannot be used. */
SweepSource sweepSourceFrom (const ParsedArguments& arguments);
