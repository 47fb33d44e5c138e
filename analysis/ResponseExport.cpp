#include "ResponseExport.h"

#include "Measurements.h"
#include "Report.h"

#include <cmath>

namespace
{
/** The angle brought into -180..180 degrees. */
double wrappedDegrees (double radians)
{
    return juce::radiansToDegrees (std::remainder (radians, juce::MathConstants<double>::twoPi));
}

size_t longestCurve (const std::vector<const BandAcoustics*>& curves)
{
    size_t longest = 0;

    for (const auto* curve : curves)
        longest = std::max (longest, curve->decayCurveDb.size());

    return longest;
}
} // namespace

const juce::StringArray& frequencyResponseExtensions()
{
    static const juce::StringArray extensions { "frd", "txt" };
    return extensions;
}

juce::String frequencyResponseText (const FrequencyResponse& response, double delaySeconds, const juce::StringArray& comments)
{
    // A stream, as appending to a juce::String measures the whole string every time.
    juce::MemoryOutputStream text;

    for (const auto& comment : comments)
        text << "* " << comment << "\n";

    for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
    {
        const auto hz = response.frequenciesHz[i];
        const auto levelDb = response.magnitudeDb[i];

        if (! std::isfinite (levelDb) || ! std::isfinite (response.phaseRadians[i]))
            continue;

        // A delay of d lags the phase by 2 pi f d: adding that back leaves the system's own.
        const auto phase = response.phaseRadians[i] + juce::MathConstants<double>::twoPi * hz * delaySeconds;
        text << fixedText (hz, 3) << " " << fixedText (levelDb, 3) << " " << fixedText (wrappedDegrees (phase), 2) << "\n";
    }

    return text.toString();
}

juce::StringArray frequencyResponseColumnComments (double delayMs)
{
    return { "Phase without the delay to the impulse response's peak, " + fixedText (delayMs, 4) + " ms",
             "Frequency (Hz), magnitude (dB re 1: the system's own gain), phase (degrees)" };
}

juce::String energyTimeCsv (const std::vector<float>& impulseResponse, int timeZeroIndex, double sampleRate)
{
    const auto levels = energyTimeCurveDb (impulseResponse);
    juce::MemoryOutputStream text;
    text << "time_ms,level_db\n";

    for (size_t i = 0; i < levels.size(); ++i)
        text << fixedText (((double) i - timeZeroIndex) * 1000.0 / sampleRate, 4) << "," << csvNumber (levels[i], 2) << "\n";

    return text.toString();
}

juce::String decayCurvesCsv (const std::vector<const BandAcoustics*>& curves)
{
    juce::StringArray header { "time_s" };
    for (const auto* curve : curves)
        header.add (curve->band.name + "_db");

    juce::MemoryOutputStream text;
    text << header.joinIntoString (",") << "\n";
    const auto step = curves.empty() ? 0.0 : curves.front()->decayCurveStepSeconds;

    for (size_t i = 0; i < longestCurve (curves); ++i)
    {
        juce::StringArray cells { fixedText ((double) i * step, 3) };

        for (const auto* curve : curves)
            cells.add (i < curve->decayCurveDb.size() ? fixedText (curve->decayCurveDb[i], 2) : juce::String());

        text << cells.joinIntoString (",") << "\n";
    }

    return text.toString();
}

juce::String decayCurvesCsv (const RoomAcoustics& room)
{
    std::vector<const BandAcoustics*> curves { &room.broadband };

    for (const auto& band : room.bands)
        curves.push_back (&band);

    return decayCurvesCsv (curves);
}
