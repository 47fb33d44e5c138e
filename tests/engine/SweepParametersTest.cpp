#include "synthesis/SweepParameters.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
const juce::String nyquist24000 = "End frequency must be below Nyquist (24000 Hz).";

struct ValidationCase
{
    const char* name;
    std::function<void (SweepParameters&)> change;
    std::vector<juce::String> expected;
};

const std::vector<ValidationCase> validationCases {
    { "defaults", [] (SweepParameters&) {}, {} },
    { "end at Nyquist", [] (SweepParameters& p) { p.endFrequencyHz = 24000.0; }, { nyquist24000 } },
    { "end just below Nyquist", [] (SweepParameters& p) { p.endFrequencyHz = 23999.0; }, {} },
    { "Nyquist at 44100 Hz", [] (SweepParameters& p) { p.sampleRate = 44100.0; p.endFrequencyHz = 22050.0; },
      { "End frequency must be below Nyquist (22050 Hz)." } },
    { "start equals end", [] (SweepParameters& p) { p.startFrequencyHz = 1000.0; p.endFrequencyHz = 1000.0; },
      { "End frequency must be greater than start frequency." } },
    { "start zero", [] (SweepParameters& p) { p.startFrequencyHz = 0.0; }, { "Start frequency must be > 0 Hz." } },
    { "negative start above end", [] (SweepParameters& p) { p.startFrequencyHz = -5.0; p.endFrequencyHz = -10.0; },
      { "Start frequency must be > 0 Hz.", "End frequency must be greater than start frequency." } },
    { "fades fill the sweep exactly", [] (SweepParameters& p) { p.fadeInSeconds = 5.0; p.fadeOutSeconds = 5.0; }, {} },
    { "fades exceed the sweep", [] (SweepParameters& p) { p.fadeInSeconds = 5.0; p.fadeOutSeconds = 5.5; },
      { "Fade-in + fade-out cannot exceed sweep time." } },
    { "fades whose sum rounds above the sweep", // 0.2 + 0.4 is 0.6000000000000001
      [] (SweepParameters& p) { p.sweepTimeSeconds = 0.6; p.fadeInSeconds = 0.2; p.fadeOutSeconds = 0.4; }, {} },
    { "fades exceed the sweep by a millisecond",
      [] (SweepParameters& p) { p.sweepTimeSeconds = 0.6; p.fadeInSeconds = 0.2; p.fadeOutSeconds = 0.401; },
      { "Fade-in + fade-out cannot exceed sweep time." } },
    { "both fades negative, one message", [] (SweepParameters& p) { p.fadeInSeconds = -1.0; p.fadeOutSeconds = -1.0; },
      { "Fade times cannot be negative." } },
    { "sample rate zero", [] (SweepParameters& p) { p.sampleRate = 0.0; },
      { "End frequency must be below Nyquist (0 Hz).", "Sample rate must be > 0." } },
    { "zero sweep time", [] (SweepParameters& p) { p.sweepTimeSeconds = 0.0; p.fadeInSeconds = 0.0; },
      { "Sweep time must be > 0 seconds." } },
    { "every rule fails",
      [] (SweepParameters& p)
      {
          p.startFrequencyHz = 0.0;
          p.endFrequencyHz = 0.0;
          p.sweepTimeSeconds = 0.0;
          p.preSilenceSeconds = -1.0;
          p.postSilenceSeconds = -1.0;
          p.fadeInSeconds = -1.0;
          p.fadeOutSeconds = 5.0;
          p.sampleRate = -1.0;
      },
      { "Start frequency must be > 0 Hz.",
        "End frequency must be greater than start frequency.",
        "End frequency must be below Nyquist (-0.5 Hz).",
        "Sweep time must be > 0 seconds.",
        "Pre-silence cannot be negative.",
        "Post-silence cannot be negative.",
        "Fade times cannot be negative.",
        "Fade-in + fade-out cannot exceed sweep time.",
        "Sample rate must be > 0." } },
};
} // namespace

TEST (SweepParameters, DefaultsAreTheBuiltInValues)
{
    const auto& d = SweepParameters::defaults();
    EXPECT_EQ (d.sweepType, SweepType::Exponential);
    EXPECT_EQ (d.startFrequencyHz, 20.0);
    EXPECT_EQ (d.endFrequencyHz, 20000.0);
    EXPECT_EQ (d.sweepTimeSeconds, 10.0);
    EXPECT_EQ (d.preSilenceSeconds, 0.0);
    EXPECT_EQ (d.postSilenceSeconds, 3.0);
    EXPECT_EQ (d.fadeInSeconds, 0.05);
    EXPECT_EQ (d.fadeOutSeconds, 0.0);
    EXPECT_EQ (d.fadeShape, FadeShape::Tukey);
    EXPECT_EQ (d.levelDbfs, -3.0);
    EXPECT_EQ (d.sampleRate, 48000.0);
    EXPECT_EQ (d.bitDepth, BitDepth::Pcm24);
    EXPECT_EQ (d.outputName, "Halvex");
    EXPECT_TRUE (d.outputFolderPath.isEmpty());
    EXPECT_EQ (d.avoidOverwrite, 1);
    EXPECT_EQ (&d, &SweepParameters::defaults());
}

TEST (SweepParameters, ValidationListsEveryFailedRuleInOrder)
{
    for (const auto& c : validationCases)
    {
        SCOPED_TRACE (c.name);
        SweepParameters p;
        c.change (p);
        const auto messages = p.validate();

        ASSERT_EQ (messages.size(), (int) c.expected.size()) << messages.joinIntoString (" | ");
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (messages[(int) i], c.expected[i]);

        EXPECT_EQ (p.isValid(), c.expected.empty());
    }
}

TEST (SweepParameters, FadesOnTheSliderStepsMayFillTheSweepButNotOneStepMore)
{
    // Every pair of fades that the fade sliders (1 ms steps up to 2 s) can set for each sweep time
    // that they can fill (0.1 s steps), and every pair one step over, snapped as the sliders snap.
    const juce::NormalisableRange<double> sweepTimes (0.1, 60.0, 0.1);
    const juce::NormalisableRange<double> fades (0.0, 2.0, 0.001);
    const juce::String tooLong = "Fade-in + fade-out cannot exceed sweep time.";
    int filling = 0, exceeding = 0;

    for (int tenths = 1; tenths <= 40; ++tenths)
    {
        const int sweepMs = tenths * 100;

        for (int fadeInMs = 0; fadeInMs <= 2000; ++fadeInMs)
        {
            for (int excessMs : { 0, 1 })
            {
                const int fadeOutMs = sweepMs - fadeInMs + excessMs;

                if (! juce::isPositiveAndNotGreaterThan (fadeOutMs, 2000))
                    continue;

                SweepParameters p;
                p.sweepTimeSeconds = sweepTimes.snapToLegalValue (tenths * 0.1);
                p.fadeInSeconds = fades.snapToLegalValue (fadeInMs * 0.001);
                p.fadeOutSeconds = fades.snapToLegalValue (fadeOutMs * 0.001);

                ASSERT_EQ (p.validate().joinIntoString (" | "), excessMs == 0 ? juce::String() : tooLong)
                    << sweepMs << " ms: " << fadeInMs << " + " << fadeOutMs << " ms";
                ++(excessMs == 0 ? filling : exceeding);
            }
        }
    }

    // Sweeps of 0.1 to 2 s are filled in 101 to 2001 ways, longer ones in fewer (4 s in one).
    EXPECT_EQ (filling, 40040);
    EXPECT_EQ (exceeding, 40038);
}
