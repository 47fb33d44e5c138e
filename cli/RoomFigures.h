#pragma once

#include "analysis/RoomAcoustics.h"
#include "analysis/RoomTable.h"
#include "cli/Arguments.h"
#include "cli/MeasurementFiles.h"
#include "cli/Progress.h"

/** The room-acoustics figures as the commands read, print and write them. */

/** --bands octave|third. */
CommandOption bandsCommandOption();

/** The band set of --bands, octaves when it is not given; UsageError for any other name. */
BandSet bandSetFrom (const ParsedArguments& arguments);

/** Measures the room acoustics of each channel's impulse response in the band set. Throws
    RunError for a response that has none, naming the channel (as "<channelWord> N: ") when
    there are several. */
void analyseRooms (std::vector<ChannelAnalysis>& channels, BandSet bands, const juce::String& channelWord, ProgressBar& progress);
