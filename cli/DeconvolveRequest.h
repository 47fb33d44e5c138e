#pragma once

#include "analysis/CalibrationReport.h"
#include "analysis/Deconvolution.h"
#include "analysis/ResponseAverage.h"
#include "analysis/RoomAcoustics.h"
#include "cli/Arguments.h"
#include "cli/MeasurementFiles.h"
#include "cli/OutputChecks.h"
#include "cli/RoomFigures.h"
#include "cli/SoundLevelFile.h"

#include <optional>

/** A sound level calibration file of 'calibrate', given on the command line, and its figure. */
struct SoundLevelCalibrationFile
{
    juce::File file;
    SoundLevelCalibration calibration;
};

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
    std::optional<MicrophoneCalibrationFile> microphone; // with --mic-cal, its correction among the analysis's
    std::optional<InterfaceCalibrationFile> interfaceResponse; // with --interface-cal, its correction among the analysis's
    std::optional<SoundLevelCalibrationFile> soundLevel; // with --spl-cal: levels in dB SPL besides dB
    std::optional<StrengthReferenceOption> strength;     // with --strength-reference...: sound strength G too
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

/** Reads the request from the command line, and the calibration files it names. Throws
    UsageError for a missing or extra operand, a value out of range, an option that needs
    another one, an exported response whose name ends in neither .frd nor .txt; RunError for a
    calibration file that cannot be read or used. */
DeconvolveRequest deconvolveRequestFrom (const ParsedArguments& arguments, LoopbackChannelOf loopback = LoopbackChannelOf::recording);

/** The files the command reads besides the recording and the sweep: the calibrations and the
    free-field reference of sound strength. */
std::vector<NamedFile> calibrationFilesOf (const DeconvolveRequest& request);

/** A deconvolve command line of more than one recording: each is deconvolved with the one
    sweep, and every output is named after its recording in the folder of --output:
    NAME_ir.wav, NAME_report.json, NAME_etc.png, ... */
struct DeconvolveBatch
{
    std::vector<DeconvolveRequest> recordings; // in the order given
    std::optional<juce::File> folder;          // nothing: the figures are only printed
    std::optional<ResponseAveraging> average;  // --average: also the average of the responses
    DeconvolveRequest averageRequest;          // its outputs: average_ir.wav, ... in the folder
};

/** The batch that the command line asks for, nothing for a single recording. Throws UsageError
    as deconvolveRequestFrom does, for --report and --plot (which name one recording's files),
    for two recordings of one name, whose outputs would be the same files, and for --average
    with one recording. */
std::optional<DeconvolveBatch> deconvolveBatchFrom (const ParsedArguments& arguments);

/** Points the response, report and plots of request to folder/NAME_ir.wav,
    folder/NAME_report.json and folder/NAME_etc.png, ..., and the curves and the response as
    text, where asked for, to folder/NAME_etc.csv, ... and folder/NAME.frd. */
void nameOutputsIn (DeconvolveRequest& request, const juce::File& folder, const juce::String& name);

/** The files that --output, --harmonic-files, --report, --plot, --export-response and --csv
    write for one channel, as messages name them. */
std::vector<NamedFile> outputFilesOf (const DeconvolveRequest& request);
