#include "cli/GatedFigures.h"

#include "analysis/GateAnalysis.h"
#include "analysis/Measurements.h"

namespace
{
juce::StringArray gateShapeNames()
{
    return { toString (GateShape::rectangular), toString (GateShape::hann), toString (GateShape::tukey) };
}

/** The shape of --gate-shape; UsageError for one that is none. */
std::optional<GateShape> gateShapeFrom (const ParsedArguments& arguments)
{
    const auto text = arguments.value ("gate-shape");

    if (! text.has_value())
        return {};

    if (const auto shape = gateShapeFromString (text->trim()))
        return shape;

    throw notAChoice ("gate-shape", *text, gateShapeNames());
}
} // namespace

std::vector<CommandOption> gateCommandOptions()
{
    const Gate defaults;

    return { { "gate", {}, "LEFT,RIGHT",
               "Also measure the response gated around its peak: LEFT before it and RIGHT from it on, each a length in "
               "ms or s, optionally followed by :SHAPE (0.5ms,5ms or 1ms:rectangular,5ms:hann); what arrives after "
               "RIGHT, a room's reflections above all, is left out, and the response is valid only above "
               "1 / (LEFT + RIGHT). Printed, in the report, exported by --export-response in place of the "
               "whole response and, with --plot, drawn",
               {} },
             { "gate-shape", {}, "SHAPE",
               "How the sides of the gate taper, where --gate names no shape: rectangular, hann (half-Hann over the "
               "side) or tukey (half-Hann over the outer half of the side)",
               toString (defaults.left.shape) + " before the peak, " + toString (defaults.right.shape) + " after it" } };
}

std::optional<Gate> gateFrom (const ParsedArguments& arguments)
{
    const auto text = arguments.value ("gate");

    if (! text.has_value())
    {
        if (arguments.has ("gate-shape"))
            throw UsageError ("option '--gate-shape' needs '--gate'");

        return {};
    }

    auto parsed = gateFromString (*text);

    if (! parsed.gate.has_value())
        throw UsageError ("option '--gate': " + parsed.error);

    if (const auto shape = gateShapeFrom (arguments))
    {
        const auto sides = juce::StringArray::fromTokens (*text, ",", "");

        // A shape written into --gate is the one meant for that side.
        if (! sides[0].containsChar (':'))
            parsed.gate->left.shape = *shape;

        if (! sides[1].containsChar (':'))
            parsed.gate->right.shape = *shape;
    }

    return parsed.gate;
}

void gateChannels (std::vector<ChannelAnalysis>& channels, const Gate& gate, int smoothingFraction, const juce::String& channelWord)
{
    for (auto& channel : channels)
    {
        const auto& analysis = channel.analysis;
        auto gated = gateResponse (analysis.impulseResponse, analysis.timeZeroIndex, analysis.sampleRate,
                                   gatingOptionsFor (analysis, gate, smoothingFraction));

        if (! gated.gated.has_value())
        {
            const auto prefix = channels.size() > 1 ? channelWord + " " + juce::String (channel.channelNumber) + ": " : juce::String();
            throw RunError (prefix + "gate: " + gated.error);
        }

        channel.gated = std::move (*gated.gated);
    }
}

juce::StringArray gatedResponseLines (const GatedResponse& gated)
{
    juce::StringArray lines;
    lines.add ("Gate:           " + toString (gated.gate) + ", open from " + millisecondsText (gated.startSeconds) + " to "
               + millisecondsText (gated.endSeconds));
    lines.add ("Gate valid:     from " + hertzText (gated.lowestValidFrequencyHz) + " (1 / the gate's length)");

    for (const auto& note : gated.notes)
        lines.add ("Note: " + note);

    return lines;
}
