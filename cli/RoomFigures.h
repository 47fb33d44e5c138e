#pragma once

#include "analysis/RoomAcoustics.h"
#include "cli/Arguments.h"
#include "cli/MeasurementFiles.h"
#include "cli/Progress.h"

/** The room-acoustics figures as the commands read, print and write them. */

/** --bands octave|third. */
CommandOption bandsCommandOption();

/** The band set of --bands, octaves when it is not given; UsageError for any other name. */
BandSet bandSetFrom (const ParsedArguments& arguments);

/** A band as people read it: "63 Hz", "1.25 kHz". */
juce::String bandLabel (const BandAcoustics& acoustics);

/** A table for people: one row per band and one broadband, EDT, T20, T30, C50, C80, D50 and
    Ts; "-" for a missing figure and "*" after a doubtful one, with the reasons listed below. */
juce::StringArray roomTableLines (const RoomAcoustics& acoustics);

/** The same figures as CSV: a header row, then one row per band and one broadband; fixed
    decimals with '.', an empty cell for a missing figure. */
juce::String roomCsvText (const RoomAcoustics& acoustics);

/** Measures the room acoustics of each channel's impulse response in the band set. Throws
    RunError for a response that has none, naming the channel (as "<channelWord> N: ") when
    there are several. */
void analyseRooms (std::vector<ChannelAnalysis>& channels, BandSet bands, const juce::String& channelWord, ProgressBar& progress);
