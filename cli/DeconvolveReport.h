#pragma once

#include "cli/DeconvolveRequest.h"
#include "cli/SweepSource.h"

/** Everything one deconvolution produced. */
struct DeconvolveOutcome
{
    const DeconvolveRequest& request;
    const SweepSource& source;
    const Recording& recording;
    const std::vector<ChannelAnalysis>& channels;
    const MeasurementFiles& files;
};

/** The report file's content: the program, the recording, the sweep, the analysis options,
    the output format and gain, and for each channel its files, every figure and table of
    its analysis and, with --room, its room acoustics (analysis/Report.h). */
juce::var reportJson (const DeconvolveOutcome& outcome);

/** What --json prints: the key figures, warnings, notes, files and room acoustics of each
    channel. */
juce::var summaryJson (const DeconvolveOutcome& outcome);

/** The calibrations applied, as printed with the figures: "Microphone calibration: FILE
    (20 Hz to 20 kHz)"; none without. */
juce::StringArray calibrationLines (const DeconvolveRequest& request);

/** With --spl-cal, the channel's level in dB SPL at 1 kHz as printed with its figures:
    "Level at 1 kHz: 87.3 dB SPL (the sweep at -6.0 dBFS)"; none without. */
juce::StringArray soundLevelLines (const DeconvolveRequest& request, const SweepSource& source, const ChannelAnalysis& channel);

/** The reference of sound strength G that the request gives, for its responses: a level given
    in dB SPL with --spl-cal counts against their level at the sweep's. Nothing without one;
    RunError as strengthReferenceFor. */
std::optional<StrengthReference> requestedStrengthReference (const DeconvolveRequest& request, const SweepSource& source);

/** The average of the responses of a batch. */
struct AverageOutcome
{
    ResponseAveraging averaging;
    const juce::StringArray& recordings; // those whose responses it holds
    int numResponses;
    const SweepSource& source;
    const ChannelAnalysis& average;
    const MeasurementFiles& files;
};

/** The average's report file: the program, the averaging, the recordings averaged, the sweep,
    the output format and gain, the files, and the average's time zero, length and frequency
    response. */
juce::var averageReportJson (const AverageOutcome& outcome);

/** What --json prints of the average: the averaging, the recordings, the files and the room
    acoustics. */
juce::var averageSummaryJson (const AverageOutcome& outcome);
