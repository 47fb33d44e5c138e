#include "ResponseSearch.h"

#include "synthesis/ParallelSlices.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace
{
/** The index of the first of the largest magnitudes, searched on every core: the lags of a
    long recording run to tens of millions. */
int strongestLag (const double* x, int count)
{
    const auto byMagnitude = [] (double a, double b) { return std::abs (a) < std::abs (b); };
    std::vector<int> slicePeaks;
    std::mutex slicePeaksLock;

    forEachSliceInParallel (count, [&] (int begin, int end)
    {
        const auto peak = (int) (std::max_element (x + begin, x + end, byMagnitude) - x);
        const std::scoped_lock lock (slicePeaksLock);
        slicePeaks.push_back (peak);
    });

    // The earliest slice wins a tie, as in a single search.
    std::sort (slicePeaks.begin(), slicePeaks.end());
    return *std::max_element (slicePeaks.begin(), slicePeaks.end(), [x, &byMagnitude] (int a, int b) { return byMagnitude (x[a], x[b]); });
}
} // namespace

ResponseSearch searchResponse (const double* whole, LagRange all, int sweepLength)
{
    const auto peak = strongestLag (whole, all.count);

    const auto first = std::max (0, peak - sweepLength);
    const auto end = std::min (all.count, peak + sweepLength + 1);
    double power = 0.0;

    for (int i = first; i < end; ++i)
        power += whole[i] * whole[i];

    const auto meanPower = power / (end - first);
    const auto peakPower = whole[peak] * whole[peak];

    ResponseSearch search;
    search.peakLag = all.firstLag + peak;
    search.peakToSurroundingDb = meanPower > 0.0 ? 10.0 * std::log10 (peakPower / meanPower) : 0.0;
    return search;
}

double noisePeakToSurroundingDb (int lagCount)
{
    return 10.0 * std::log10 (2.0 * std::log ((double) std::max (lagCount, 2)));
}

RecordedSweep recordedSweep (const SweepReference& reference, int recordingLength, int arrivalLag)
{
    const auto fs = reference.sampleRate;
    const auto arrival = (juce::int64) reference.activeStart + arrivalLag;
    const auto missingStart = std::clamp (-arrival, (juce::int64) 0, (juce::int64) reference.activeLength);
    const auto missingEnd = std::clamp (arrival + reference.activeLength - recordingLength, (juce::int64) 0, (juce::int64) reference.activeLength);

    RecordedSweep recorded;
    recorded.missingStartSeconds = (double) missingStart / fs;
    recorded.missingEndSeconds = (double) missingEnd / fs;
    recorded.band = reference.band;

    if (missingStart + missingEnd >= reference.activeLength)
        return { recorded.missingStartSeconds, recorded.missingEndSeconds, { reference.band.lowHz, reference.band.lowHz } };

    if (missingStart > 0)
        recorded.band.lowHz = std::max (reference.band.lowHz, reference.timing.frequencyAt (recorded.missingStartSeconds));

    if (missingEnd > 0)
        recorded.band.highHz = std::min (reference.band.highHz, reference.timing.frequencyAt (reference.timing.activeSeconds - recorded.missingEndSeconds));

    return recorded;
}
