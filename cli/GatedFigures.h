#pragma once

#include "analysis/Gating.h"
#include "cli/Arguments.h"
#include "cli/MeasurementFiles.h"

#include <optional>

/** The gated response as the commands read, measure and print it. */

/** --gate and --gate-shape, for the help. */
std::vector<CommandOption> gateCommandOptions();

/** The gate of --gate, its sides shaped by --gate-shape where --gate names no shape of its
    own; nothing without --gate. UsageError for a gate that is no pair of lengths, an unknown
    shape, --gate-shape without --gate. */
std::optional<Gate> gateFrom (const ParsedArguments& arguments);

/** Gates each channel's impulse response and measures what the gate lets through over the
    channel's valid band. Throws RunError for a response that cannot be gated, naming the
    channel (as "<channelWord> N: ") when there are several. */
void gateChannels (std::vector<ChannelAnalysis>& channels, const Gate& gate, int smoothingFraction, const juce::String& channelWord);

/** The printed lines of a gated response: the gate as applied, where it lies, the lowest valid
    frequency and the notes. */
juce::StringArray gatedResponseLines (const GatedResponse& gated);
