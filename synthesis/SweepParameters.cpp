#include "SweepParameters.h"

namespace
{
// Durations that add up exactly as the user set them can miss by a rounding error in doubles
// (0.2 + 0.4 is 0.6000000000000001). One nanosecond is far above such errors and far below
// one sample at any rate, so only a real excess fails.
constexpr double durationRoundingTolerance = 1.0e-9;
} // namespace

const SweepParameters& SweepParameters::defaults()
{
    static const SweepParameters instance;
    return instance;
}

juce::StringArray SweepParameters::validate() const
{
    juce::StringArray messages;
    const double nyquistHz = sampleRate * 0.5;

    if (startFrequencyHz <= 0.0)
        messages.add ("Start frequency must be > 0 Hz.");

    if (startFrequencyHz >= endFrequencyHz)
        messages.add ("End frequency must be greater than start frequency.");

    if (endFrequencyHz >= nyquistHz)
        messages.add ("End frequency must be below Nyquist (" + juce::String (nyquistHz) + " Hz).");

    if (sweepTimeSeconds <= 0.0)
        messages.add ("Sweep time must be > 0 seconds.");

    if (preSilenceSeconds < 0.0)
        messages.add ("Pre-silence cannot be negative.");

    if (postSilenceSeconds < 0.0)
        messages.add ("Post-silence cannot be negative.");

    if (fadeInSeconds < 0.0 || fadeOutSeconds < 0.0)
        messages.add ("Fade times cannot be negative.");

    if (fadeOutSeconds + fadeInSeconds - sweepTimeSeconds > durationRoundingTolerance)
        messages.add ("Fade-in + fade-out cannot exceed sweep time.");

    if (sampleRate <= 0.0)
        messages.add ("Sample rate must be > 0.");

    return messages;
}
