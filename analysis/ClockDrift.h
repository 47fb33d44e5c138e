#pragma once

#include "FrequencyResponse.h"
#include "SweepReference.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** How far the recording device's clock runs from the playing device's, in parts per million:
    +100 ppm when the recorder takes 1.0001 samples for every sample played, which stretches the
    recorded sweep by that much. */
struct ClockDrift
{
    /** Beyond this, a recording holds a sweep of another length (or rate), not a drifting clock:
        crystal oscillators keep within a tenth of that. */
    static constexpr double largestPpm = 1000.0;

    double ppm = 0.0;
    double uncertaintyPpm = 0.0; // standard error of the fit
};

/** The clock drift, read off the linear response: a frequency played t seconds into the sweep
    arrives later by ppm * 1e-6 times (t + f dt/df), so the arrival times of the response in
    sub-bands, fitted against that lever, give it as the slope. The sub-bands take equal shares
    of the sweep's time within band; each arrival is the peak of the band's envelope, which the
    direct sound sets, not the room's reverberation. h holds the response at peakIndex and reach
    samples either side of it. Empty when fewer than three sub-bands fit there. */
std::optional<ClockDrift> measureClockDrift (const std::vector<double>& h,
                                             int peakIndex,
                                             int reach,
                                             double sampleRate,
                                             const SweepLaw& timing,
                                             FrequencyBand band);

/** The recording on the player's clock: resampled by 1 / (1 + ppm * 1e-6) with the SoX
    resampler, sample 0 staying in place. Throws std::bad_alloc when memory runs out and
    std::runtime_error when the resampler fails. */
std::vector<double> onPlayersClock (const std::vector<double>& recording, double driftPpm);

/** What the analysis does about a clock drift. */
struct DriftSetting
{
    enum class Mode
    {
        automatic, // measured, and corrected where it is large enough to matter
        off,       // measured and reported, never corrected
        given      // corrected by ppm, whatever is measured
    };

    Mode mode = Mode::automatic;
    double ppm = 0.0; // with given
};

/** "auto", "off" or a number of ppm ("-20.5", "100ppm") up to ClockDrift::largestPpm either
    way; empty for anything else. */
std::optional<DriftSetting> driftSettingFromString (const juce::String& text);

juce::String toString (const DriftSetting& setting);
