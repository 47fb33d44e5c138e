#pragma once

#include "analysis/RoomAcoustics.h"
#include "analysis/RoomTable.h"
#include "cli/Arguments.h"
#include "cli/MeasurementFiles.h"
#include "cli/Progress.h"

#include <memory>

/** The room-acoustics figures as the commands read, print and write them. */

/** --bands octave|third. */
CommandOption bandsCommandOption();

/** The band set of --bands, octaves when it is not given; UsageError for any other name. */
BandSet bandSetFrom (const ParsedArguments& arguments);

/** --strength-reference, --strength-reference-distance and --strength-reference-level. */
std::vector<CommandOption> strengthCommandOptions();

/** The free-field reference of sound strength G as the command line gives it: an impulse
    response, analysed in the room's bands, or its energy. */
struct StrengthReferenceOption
{
    std::optional<juce::File> file;
    std::shared_ptr<const RoomAcoustics> freeField; // the file's acoustics, one copy for every request of a batch
    double distanceMetres = 10.0;           // where the file's response was measured
    std::optional<double> levelDb;          // the energy at 10 m, in the unit of the response's levels
};

/** The reference of the command line, nothing without one; the file's response analysed in
    bands. Throws UsageError for both forms at once, or a distance without a file; RunError for
    a file that cannot be read or analysed. */
std::optional<StrengthReferenceOption> strengthReferenceFrom (const ParsedArguments& arguments, BandSet bands);

/** The reference in bands for responses at sampleRate, whose levels stand levelOffsetDb above
    their energy in dB (that of a sound level calibration, 0 without one). Throws RunError for a
    reference file of another sample rate, whose energy would not compare. */
StrengthReference strengthReferenceFor (const StrengthReferenceOption& option, BandSet bands, double sampleRate, double levelOffsetDb);

/** The reference as printed above the figures: "Sound strength reference: FILE (free field at
    3 m)", or "Sound strength reference: 80.0 dB SPL at 10 m" in levelUnit. */
juce::String strengthReferenceLine (const StrengthReferenceOption& option, const juce::String& levelUnit);

/** The reference for the report: its file and distance, or its level. */
juce::var strengthReferenceJson (const StrengthReferenceOption& option);

/** Measures the room acoustics of each channel's impulse response in the band set, and sound
    strength G against the reference, if given. Throws RunError for a response that has none,
    naming the channel (as "<channelWord> N: ") when there are several. */
void analyseRooms (std::vector<ChannelAnalysis>& channels, BandSet bands, const StrengthReference* strength,
                   const juce::String& channelWord, ProgressBar& progress);
