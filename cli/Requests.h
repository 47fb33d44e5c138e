#pragma once

#include "analysis/RoomAcoustics.h"
#include "cli/Arguments.h"
#include "cli/DeconvolveRequest.h"
#include "measurement/DeviceSetup.h"
#include "measurement/Measurement.h"
#include "synthesis/SweepParameters.h"

#include <optional>

/** What a generate command line asks for. */
struct GenerateRequest
{
    SweepParameters parameters; // with the folder and the name of the pair
    std::optional<juce::File> settingsFile;
    bool overwriteSettings = false;
};

/** Reads the request from the command line. Throws UsageError for a value that the window
    would not take, a name that holds a folder, an operand; RunError for an unusable settings
    file. */
GenerateRequest generateRequestFrom (const ParsedArguments& arguments);

/** What an analyse command line asks for. */
struct RoomAnalysisRequest
{
    juce::File impulseResponseFile;
    int channel = 1;
    BandSet bands = BandSet::octave;
    std::optional<StrengthReferenceOption> strength;
    std::optional<juce::File> reportFile;
    std::optional<juce::File> csvFile;
    juce::String plotPrefix; // empty: no plots
};

/** Reads the request from the command line, and analyses the free-field reference it names;
    UsageError for a missing or extra operand or a value out of range, RunError for a reference
    that cannot be read or analysed. */
RoomAnalysisRequest roomAnalysisRequestFrom (const ParsedArguments& arguments);

/** What a measure command line asks for, apart from the sweep (see SweepSource). */
struct MeasureRequest
{
    DeconvolveRequest outputs; // the recording file, the analysis and the files to write
    MeasurementSettings settings;
    DeviceChoice device;
};

/** Reads the request from the command line; UsageError for a missing or extra operand, a value
    out of range, settings that the measurement cannot use. */
MeasureRequest measureRequestFrom (const ParsedArguments& arguments);
