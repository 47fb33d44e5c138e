#pragma once

#include "cli/Arguments.h"
#include "synthesis/SweepGenerator.h"

/** The options of the sweep's settings, shared by the commands that generate a sweep or
    regenerate one in memory. */

/** --type, --start, --end, --time, --pre, --post, --fade-in, --fade-out, --fade-shape,
    --level and --rate: one option per control of the window that shapes the sweep's samples,
    listing its range, step and default. */
std::vector<CommandOption> sweepCommandOptions();

/** --format, the sample format of an exported pair. */
CommandOption formatCommandOption();

/** --settings FILE: settings saved by generate --save-settings. */
CommandOption settingsCommandOption();

/** The settings that the command line describes: the defaults, then the settings file of
    --settings, then each sweep option given (and --format when withFormat). Throws UsageError
    for a value that the window's control for it would not take, RunError for an unusable
    settings file. */
SweepParameters sweepParametersFrom (const ParsedArguments& arguments, bool withFormat);

/** Sets the field of each sweep option given, checked and snapped like the window's control. */
void applySweepOptions (const ParsedArguments& arguments, SweepParameters& parameters);

/** Throws UsageError with the messages of SweepParameters::validate(), one per line, when the
    settings do not make a valid sweep. */
void requireValidSweep (const SweepParameters& parameters);

/** SweepGenerator::generate, with running out of memory as a RunError. */
SweepGenerator::Result generateSweep (const SweepParameters& parameters);
