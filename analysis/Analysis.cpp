#include "Deconvolution.h"
#include "HarmonicAnalysis.h"
#include "Measurements.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below the smallest step of 32-bit PCM: a recording this quiet holds nothing to analyse.
constexpr double noSignalLevel = 1.0 / 2147483648.0;

// Without the length given, the response runs to the end of the recorded tail, but at least
// this long where the recording stops early.
constexpr double shortestDefaultLengthSeconds = 0.1;

// The frequency-response window reaches back at least this many periods of the band's lowest
// frequency, where the band-limited pulse rings longest.
constexpr double periodsOfLowestFrequency = 2.0;

// The noise floor comes from this last fraction of the recorded tail.
constexpr double noiseRegionFraction = 0.1;
constexpr double shortestNoiseRegionSeconds = 0.005;

// The linear response lasts until its level in blocks of 1 ms falls below 60 dB under the
// peak, or to within 10 dB of the noise floor.
constexpr double responseBlockSeconds = 0.001;
constexpr double responseDecayDb = 60.0;
constexpr double responseAboveNoiseDb = 10.0;

AnalysisOrError analysisFailure (juce::String message) { return { {}, std::move (message) }; }

juce::String hz (double rate) { return juce::String (rate, 0) + " Hz"; }
juce::String seconds (double s) { return juce::String (s, 3) + " s"; }
int toSamples (double seconds, double rate) { return (int) std::lround (seconds * rate); }
double fromDb (double levelDb) { return std::pow (10.0, levelDb / 20.0); }

std::optional<juce::String> checkSamples (const std::vector<double>& recording)
{
    if (recording.empty())
        return juce::String ("The recording holds no samples.");

    const auto bad = std::find_if (recording.begin(), recording.end(), [] (double v) { return ! std::isfinite (v); });

    if (bad != recording.end())
        return "The recording holds " + juce::String (std::isnan (*bad) ? "a NaN" : "an infinite") + " sample (sample "
             + juce::String ((int) (bad - recording.begin())) + "); only finite samples can be analysed.";

    if (largestMagnitude (recording) < noSignalLevel)
        return juce::String ("The recording holds no signal: every sample is zero.");

    return {};
}

bool isExponential (const SweepReference& reference)
{
    return reference.law && reference.law->type == SweepType::Exponential;
}

/** The stretches of lags that the analysis takes from the deconvolution, all in samples
    relative to time zero. */
struct LagPlan
{
    int preRoll = 0;        // output before time zero
    int length = 0;         // output from time zero on
    int linearPreRoll = 0;  // the frequency-response window before time zero
    int harmonicReach = 0;  // the harmonic windows, back from time zero
    int noiseBegin = 0, noiseEnd = 0;

    int firstLag() const { return -std::max ({ preRoll, linearPreRoll, harmonicReach, -noiseBegin }); }
    int endLag() const { return std::max (length, noiseEnd); }
};

int defaultLength (int recordedTail, const SweepReference& reference, int availableLags)
{
    const auto shortest = std::min (toSamples (shortestDefaultLengthSeconds, reference.sampleRate), availableLags);
    return std::max (std::min (recordedTail, reference.tailLength()), shortest);
}

/** The region with no signal: the last tenth of the recorded tail, after the response has
    died away and where every lag still sees a whole sweep's worth of recording; before the
    response, in the early half of the window before time zero, when the tail is too short. */
void placeNoiseRegion (LagPlan& plan, int recordedTail, double sampleRate)
{
    const auto regionLength = (int) (recordedTail * noiseRegionFraction);

    if (regionLength >= toSamples (shortestNoiseRegionSeconds, sampleRate))
    {
        plan.noiseBegin = recordedTail - regionLength;
        plan.noiseEnd = recordedTail;
    }
    else
    {
        plan.noiseBegin = -plan.linearPreRoll;
        plan.noiseEnd = -plan.linearPreRoll / 2;
    }
}

LagPlan planLags (const std::vector<double>& recording, const SweepReference& reference, const AnalysisOptions& options)
{
    const auto fs = reference.sampleRate;
    const auto lagsBeforeZero = reference.activeStart + reference.activeLength - 1;
    const auto lagsFromZero = (int) recording.size() - reference.activeStart;
    const auto recordedTail = (int) recording.size() - reference.activeStart - reference.activeLength;

    LagPlan plan;
    plan.preRoll = std::clamp (toSamples (options.preRollSeconds, fs), 0, lagsBeforeZero);
    plan.length = std::clamp (options.lengthSeconds ? toSamples (*options.lengthSeconds, fs)
                                                    : defaultLength (recordedTail, reference, lagsFromZero),
                              1, std::max (1, lagsFromZero));

    plan.linearPreRoll = std::max (plan.preRoll, toSamples (periodsOfLowestFrequency / reference.band.lowHz, fs));

    if (isExponential (reference))
    {
        // Half-way, in log time, to the second harmonic.
        plan.linearPreRoll = std::min (plan.linearPreRoll, (int) (reference.law->rateConstantSeconds() * std::log (std::sqrt (2.0)) * fs));

        if (options.harmonics >= 2)
            plan.harmonicReach = harmonicWindowsReach (fs, *reference.law, options.harmonics);
    }

    plan.linearPreRoll = std::clamp (plan.linearPreRoll, plan.preRoll, lagsBeforeZero);
    placeNoiseRegion (plan, recordedTail, fs);
    return plan;
}

void measureRecording (Figures& figures, juce::StringArray& warnings, const std::vector<double>& recording,
                       const SweepReference& reference, double clipLevel)
{
    figures.recordingPeakDbfs = toDb (largestMagnitude (recording));

    const auto clips = countClipped (recording, clipLevel);
    figures.clippedSamples = clips.count;

    if (clips.count > 0)
    {
        figures.firstClipSeconds = clips.firstIndex / reference.sampleRate;
        warnings.add (juce::String (clips.count) + " samples of the recording are at full scale, the first at "
                      + seconds (*figures.firstClipSeconds) + ": the response holds the distortion of clipping.");
    }

    const auto missing = (juce::int64) reference.playedSweep.size() - (juce::int64) recording.size();
    figures.responseCut = missing > 0;

    if (figures.responseCut)
        warnings.add ("The recording stops " + seconds (missing / reference.sampleRate)
                      + " before the sweep and its tail ended: the response is cut.");
}

/** The peak, the latency and the noise floor; zeroIndex is where time zero lies in h. */
void measureResponse (Figures& figures, const std::vector<double>& h, int zeroIndex, const LagPlan& plan, double fs)
{
    const auto peak = peakIndex (h, zeroIndex - plan.preRoll, zeroIndex + plan.length);
    figures.latencySamples = interpolatedPeakPosition (h, peak) - zeroIndex;
    figures.latencyMs = figures.latencySamples * 1000.0 / fs;

    const auto noise = rms (h, zeroIndex + plan.noiseBegin, zeroIndex + plan.noiseEnd);
    figures.noiseFloorDb = toDb (noise);
    figures.peakToNoiseDb = toDb (std::abs (h[(size_t) peak])) - figures.noiseFloorDb;
    figures.noiseRegionStartSeconds = plan.noiseBegin / fs;
    figures.noiseRegionEndSeconds = plan.noiseEnd / fs;
}

/** Where the linear response has died away, in samples after time zero. */
int responseDuration (const std::vector<double>& h, int zeroIndex, const LagPlan& plan, const Figures& figures, double fs)
{
    const auto peakDb = figures.noiseFloorDb + figures.peakToNoiseDb;
    const auto threshold = fromDb (std::max (peakDb - responseDecayDb, figures.noiseFloorDb + responseAboveNoiseDb));
    const auto block = std::max (1, toSamples (responseBlockSeconds, fs));
    return endOfSignalAbove (h, zeroIndex, zeroIndex + plan.length, threshold, block) - zeroIndex;
}

void addHarmonics (ImpulseResponseAnalysis& analysis, const std::vector<double>& h, int zeroIndex,
                   const LagPlan& plan, const SweepReference& reference, int highestOrder)
{
    if (! reference.law)
    {
        analysis.notes.add ("Harmonic distortion is not measured: the sweep's law (start and end frequency, sweep time) is not known.");
        return;
    }

    if (! isExponential (reference))
    {
        analysis.notes.add ("Harmonic distortion is not separated: a linear sweep spreads its harmonics over the response "
                            "instead of placing each before it.");
        return;
    }

    if (highestOrder < 2)
    {
        analysis.notes.add ("Harmonic distortion is not measured: no harmonics were asked for.");
        return;
    }

    const auto fs = reference.sampleRate;
    const auto secondHarmonicLag = reference.law->rateConstantSeconds() * std::log (2.0) * fs;
    const auto linearWindow = plan.linearPreRoll + responseDuration (h, zeroIndex, plan, analysis.figures, fs);

    if (secondHarmonicLag < linearWindow)
        analysis.warnings.add ("The sweep is too short for the harmonics to separate: the second harmonic lies "
                               + seconds (secondHarmonicLag / fs) + " before time zero, within the linear response's "
                               + seconds (linearWindow / fs) + " window. Use a longer sweep or a narrower band.");

    auto separation = separateHarmonics (h, zeroIndex, fs, *reference.law, highestOrder, analysis.response);
    analysis.harmonicResponses = std::move (separation.responses);
    analysis.harmonicTimeZeroIndices = std::move (separation.timeZeroIndices);
    analysis.distortion = std::move (separation.distortion);
}

ImpulseResponseAnalysis analyse (const std::vector<double>& recording, const SweepReference& reference,
                                 const AnalysisOptions& options, const ProgressCallback& progress)
{
    const auto fs = reference.sampleRate;
    ImpulseResponseAnalysis analysis;
    analysis.sampleRate = fs;
    measureRecording (analysis.figures, analysis.warnings, recording, reference, options.clipLevel);

    const auto plan = planLags (recording, reference, options);
    const auto firstLag = plan.firstLag();
    const auto deconvolutionProgress = [&progress] (double done) { if (progress) progress (0.05 + 0.8 * done); };
    const auto h = deconvolve (recording, reference, options.method, { firstLag, plan.endLag() - firstLag }, deconvolutionProgress);
    const auto zeroIndex = -firstLag;

    analysis.impulseResponse.assign (h.begin() + zeroIndex - plan.preRoll, h.begin() + zeroIndex + plan.length);
    analysis.timeZeroIndex = plan.preRoll;
    measureResponse (analysis.figures, h, zeroIndex, plan, fs);

    const auto window = taperedStretch (h, zeroIndex - plan.linearPreRoll, zeroIndex + plan.length,
                                        plan.linearPreRoll / 2, plan.length / 10);
    analysis.response = frequencyResponseOf (window, plan.linearPreRoll, fs, reference.band, options.smoothingFraction);

    addHarmonics (analysis, h, zeroIndex, plan, reference, options.harmonics);

    if (progress)
        progress (1.0);

    return analysis;
}
} // namespace

AnalysisOrError analyseRecording (const std::vector<double>& recording,
                                  double recordingSampleRate,
                                  const SweepReference& reference,
                                  const AnalysisOptions& options,
                                  const ProgressCallback& progress)
{
    if (recordingSampleRate != reference.sampleRate)
        return analysisFailure ("The recording's sample rate (" + hz (recordingSampleRate) + ") differs from the sweep's ("
                        + hz (reference.sampleRate) + "); record at " + hz (reference.sampleRate) + ", as nothing is resampled.");

    if (const auto problem = checkSamples (recording))
        return analysisFailure (*problem);

    try
    {
        return { analyse (recording, reference, options, progress), {} };
    }
    catch (const std::bad_alloc&)
    {
        return analysisFailure ("Not enough memory to deconvolve a recording of " + juce::String (recording.size()) + " samples.");
    }
}

AnalysisOrError analyseRecording (const Recording& recording,
                                  int channelIndex,
                                  const SweepReference& reference,
                                  AnalysisOptions options,
                                  const ProgressCallback& progress)
{
    if (channelIndex < 0 || channelIndex >= (int) recording.channels.size())
        return analysisFailure ("The recording holds no channel at index " + juce::String (channelIndex) + " (it holds "
                        + juce::String (recording.channels.size()) + ").");

    options.clipLevel = recording.clipLevel();
    return analyseRecording (recording.channels[(size_t) channelIndex], recording.sampleRate, reference, options, progress);
}
