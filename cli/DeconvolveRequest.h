#pragma once

#include "analysis/Deconvolution.h"
#include "analysis/RoomAcoustics.h"
#include "cli/Arguments.h"
#include "cli/MeasurementFiles.h"
#include "cli/OutputChecks.h"

#include <optional>

/** What a deconvolve command line asks for, apart from the sweep (see SweepSource). */
struct DeconvolveRequest
{
    juce::File recordingFile;
    int channel = 1; // counted from 1, or allChannels
    AnalysisOptions analysis;
    OutputRequest outputs;
    std::optional<juce::File> reportFile;
    std::optional<BandSet> roomBands; // with --room: measure the room acoustics in these bands
    std::optional<Gate> gate;         // with --gate: measure the gated response too
};

/** The analysis and output options of deconvolve, for its help. */
std::vector<OptionSection> deconvolveOptionSections();

/** What --loopback-channel counts: the recording's channels (deconvolve), or the device's
    (measure, which records the loopback and takes time zero from it itself). */
enum class LoopbackChannelOf
{
    recording,
    device
};

/** Reads the request from the command line. Throws UsageError for a missing or extra operand,
    a value out of range, an option that needs another one, an exported response whose name
    ends in neither .frd nor .txt. */
DeconvolveRequest deconvolveRequestFrom (const ParsedArguments& arguments, LoopbackChannelOf loopback = LoopbackChannelOf::recording);

/** The files that --output, --harmonic-files, --report, --plot, --export-response and --csv
    write for one channel, as messages name them. */
std::vector<NamedFile> outputFilesOf (const DeconvolveRequest& request);
