#include "cli/SweepControls.h"

#include "cli/Arguments.h"

#include <cmath>

namespace
{
// A value counts as on the step when snapping moves it by less than this share of a step:
// "0.3" typed is 0.30000000000000004 after 3 * 0.1, not another value.
constexpr double stepTolerance = 1.0e-6;
} // namespace

//==============================================================================
double NumericControl::snapped (double value) const
{
    return juce::NormalisableRange<double> (minimum, maximum, step).snapToLegalValue (value);
}

juce::String NumericControl::problemWith (double value) const
{
    if (value < minimum || value > maximum)
        return outsideRangeText (value, minimum, maximum, unit);

    if (std::abs (snapped (value) - value) > step * stepTolerance)
        return numberText (value) + " " + unit + " is not a multiple of " + numberText (step) + " " + unit;

    return {};
}

std::vector<std::pair<juce::String, double>> NumericControl::acceptedUnits() const
{
    if (unit == "Hz")
        return { { "kHz", 1000.0 }, { "Hz", 1.0 }, { "k", 1000.0 } };

    if (unit == "s")
        return { { "ms", 0.001 }, { "s", 1.0 } };

    return { { "dBFS", 1.0 }, { "dB", 1.0 } };
}

const ChoiceControl::Choice* ChoiceControl::findByName (const juce::String& name) const
{
    for (const auto& choice : choices)
        if (choice.name.equalsIgnoreCase (name))
            return &choice;

    return nullptr;
}

const ChoiceControl::Choice* ChoiceControl::findByValue (int value) const
{
    for (const auto& choice : choices)
        if (choice.value == value)
            return &choice;

    return nullptr;
}

juce::StringArray ChoiceControl::names() const
{
    juce::StringArray names;
    for (const auto& choice : choices)
        names.add (choice.name);

    return names;
}

//==============================================================================
const std::vector<NumericControl>& numericControls()
{
    // Ranges and steps of the window's value boxes (MainComponent::buildSettingsPanel).
    static const std::vector<NumericControl> controls {
        { "start", "HZ", "Start frequency", "startFrequencyHz", &SweepParameters::startFrequencyHz, 1.0, 20000.0, 1.0, "Hz" },
        { "end", "HZ", "End frequency", "endFrequencyHz", &SweepParameters::endFrequencyHz, 100.0, 100000.0, 1.0, "Hz" },
        { "time", "SECONDS", "Sweep time", "sweepTimeSeconds", &SweepParameters::sweepTimeSeconds, 0.1, 60.0, 0.1, "s" },
        { "pre", "SECONDS", "Silence before the sweep", "preSilenceSeconds", &SweepParameters::preSilenceSeconds, 0.0, 10.0, 0.1, "s" },
        { "post", "SECONDS", "Silence after the sweep", "postSilenceSeconds", &SweepParameters::postSilenceSeconds, 0.0, 30.0, 0.1, "s" },
        { "fade-in", "SECONDS", "Fade-in at the start of the sweep", "fadeInSeconds", &SweepParameters::fadeInSeconds, 0.0, 2.0, 0.001, "s" },
        { "fade-out", "SECONDS", "Fade-out at the end of the sweep", "fadeOutSeconds", &SweepParameters::fadeOutSeconds, 0.0, 2.0, 0.001, "s" },
        { "level", "DBFS", "Peak level", "levelDbfs", &SweepParameters::levelDbfs, -60.0, 0.0, 0.1, "dBFS" },
    };
    return controls;
}

const std::vector<ChoiceControl>& signalChoiceControls()
{
    static const std::vector<ChoiceControl> controls {
        { "type", "LAW", "Sweep law", "sweepType",
          { { "exponential", (int) SweepType::Exponential }, { "linear", (int) SweepType::Linear } },
          false,
          [] (const SweepParameters& p) { return (int) p.sweepType; },
          [] (SweepParameters& p, int value) { p.sweepType = (SweepType) value; } },
        { "fade-shape", "SHAPE", "Curve of both fades", "fadeShape",
          { { "tukey", (int) FadeShape::Tukey }, { "linear", (int) FadeShape::Linear } },
          false,
          [] (const SweepParameters& p) { return (int) p.fadeShape; },
          [] (SweepParameters& p, int value) { p.fadeShape = (FadeShape) value; } },
        { "rate", "HZ", "Sample rate", "sampleRate",
          { { "44100", 44100 }, { "48000", 48000 }, { "88200", 88200 }, { "96000", 96000 }, { "192000", 192000 } },
          true,
          [] (const SweepParameters& p) { return juce::roundToInt (p.sampleRate); },
          [] (SweepParameters& p, int value) { p.sampleRate = value; } },
    };
    return controls;
}

const ChoiceControl& formatControl()
{
    static const ChoiceControl control {
        "format", "FORMAT", "Sample format of both files", "bitDepth",
        { { "pcm16", (int) BitDepth::Pcm16 }, { "pcm24", (int) BitDepth::Pcm24 }, { "float32", (int) BitDepth::Float32 } },
        false,
        [] (const SweepParameters& p) { return (int) p.bitDepth; },
        [] (SweepParameters& p, int value) { p.bitDepth = (BitDepth) value; }
    };
    return control;
}
