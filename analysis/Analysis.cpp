#include "Deconvolution.h"
#include "HarmonicAnalysis.h"
#include "Measurements.h"
#include "ResponseSearch.h"
#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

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

// The impulse response starts the pre-roll before time zero as long as the response lies at
// most this long after it, which covers the latency of any device and the way through a hall.
// A later response comes from a recorder started before the playback: the impulse response
// then starts this long and the pre-roll before the response, rather than holding everything
// the recorder heard first.
constexpr double longestLeadSeconds = 0.25;

// The strongest of a deconvolution's lags must stand this far above the highest that noise
// alone reaches among as many (noisePeakToSurroundingDb) to count as a response. Noise passes
// 3 dB above its expected peak hardly ever; what the deconvolution makes of another sweep, a
// linear sweep or a few samples of the sweep reaches up to 5 dB above it (the tests' cases).
constexpr double detectionMarginDb = 6.0;

// Below this peak-to-noise ratio the figures are unreliable (as measure has it).
constexpr double lowestReliablePeakToNoiseDb = 20.0;

// The clock drift is read within this reach of the peak, and never beyond half-way (in log
// time) to the second harmonic.
constexpr double longestDriftReachSeconds = 0.25;

// Sub-bands for the drift keep an octave clear of the sweep's ends, where the fades shape it.
constexpr double driftBandMarginOctaves = 1.0;

// A drift is corrected when it moves the arrival of the band's top frequency by more than this
// fraction of its period over the sweep, and stands out of the measurement's own error.
constexpr double correctedPhaseCycles = 0.02;
constexpr double significantDriftErrors = 3.0;

// A correction of the measuring chain's response moves the peak by a few samples at most.
constexpr double peakSearchAfterCorrectionSeconds = 0.001;

AnalysisOrError analysisFailure (juce::String message) { return { {}, std::move (message) }; }

juce::String hz (double rate) { return juce::String (rate, 0) + " Hz"; }
juce::String seconds (double s) { return juce::String (s, 3) + " s"; }
juce::String decibels (double db) { return juce::String (db, 1) + " dB"; }
int toSamples (double seconds, double rate) { return (int) std::lround (seconds * rate); }
double fromDb (double levelDb) { return std::pow (10.0, levelDb / 20.0); }

/** A band's edge as text: to a tenth of a hertz below 100 Hz, to the hertz above. */
juce::String frequencyText (double frequencyHz)
{
    return (frequencyHz < 100.0 ? juce::String (frequencyHz, 1) : juce::String (std::lround (frequencyHz))) + " Hz";
}

/** A recording that holds no response to the sweep: analyseRecording's caller names the channel. */
struct NoSweepFound : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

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

/** Where the impulse response lies among the deconvolution's lags. Lags count from the
    recording's own time zero (its sample activeStart); timeZero, peak and origin are such lags,
    the other stretches count from the origin. */
struct LagPlan
{
    int timeZero = 0;       // 0, or the loopback's delay
    int peak = 0;           // the linear response's peak
    int origin = 0;         // the impulse response's own reference: time zero, or near the response
    int preRoll = 0;        // output before the origin
    int length = 0;         // output from the origin on
    int linearPreRoll = 0;  // the frequency-response window before the origin
    int harmonicReach = 0;  // the harmonic windows, back from the peak
    int driftReach = 0;     // the stretch for the clock drift, either side of the peak
    int noiseBegin = 0, noiseEnd = 0;

    int firstLag() const
    {
        return std::min ({ origin - std::max ({ preRoll, linearPreRoll, -noiseBegin }), peak - harmonicReach, peak - driftReach });
    }

    int endLag() const { return std::max (origin + std::max (length, noiseEnd), peak + driftReach + 1); }

    int anchor() const { return origin - timeZero; }
};

int defaultLength (int recordedTail, const SweepReference& reference, int availableLags)
{
    const auto shortest = std::min (toSamples (shortestDefaultLengthSeconds, reference.sampleRate), availableLags);
    return std::max (std::min (recordedTail, reference.tailLength()), shortest);
}

/** The region with no signal: the last tenth of the recorded tail, after the response has
    died away and where every lag still sees a whole sweep's worth of recording; before the
    response, in the early half of the window before the origin, when the tail is too short. */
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

/** Time zero for a response this far after it: itself while that is a latency, otherwise
    close before the response (see longestLeadSeconds). */
int anchorFor (int latency, double sampleRate)
{
    return std::min (0, latency) + std::max (0, latency - toSamples (longestLeadSeconds, sampleRate));
}

int driftReachOf (const SweepReference& reference)
{
    auto reach = longestDriftReachSeconds;

    if (reference.timing.type == SweepType::Exponential)
        reach = std::min (reach, reference.timing.rateConstantSeconds() * std::log (std::sqrt (2.0)));

    return toSamples (reach, reference.sampleRate);
}

LagPlan planLags (int recordingLength, const SweepReference& reference, const AnalysisOptions& options, int timeZero, int peak)
{
    const auto fs = reference.sampleRate;

    LagPlan plan;
    plan.timeZero = timeZero;
    plan.peak = peak;
    plan.origin = timeZero + anchorFor (peak - timeZero, fs);

    // The recording as the origin sees it.
    const auto lagsBeforeOrigin = std::max (0, reference.activeStart + reference.activeLength - 1 + plan.origin);
    const auto lagsFromOrigin = recordingLength - reference.activeStart - plan.origin;
    const auto recordedTail = lagsFromOrigin - reference.activeLength;

    plan.preRoll = std::clamp (toSamples (options.preRollSeconds, fs), 0, lagsBeforeOrigin);
    plan.length = std::clamp (options.lengthSeconds ? toSamples (*options.lengthSeconds, fs)
                                                    : defaultLength (recordedTail, reference, lagsFromOrigin),
                              1, std::max (1, lagsFromOrigin));

    plan.linearPreRoll = std::max (plan.preRoll, toSamples (periodsOfLowestFrequency / reference.band.lowHz, fs));

    if (isExponential (reference))
    {
        // Half-way, in log time, to the second harmonic.
        plan.linearPreRoll = std::min (plan.linearPreRoll, (int) (reference.law->rateConstantSeconds() * std::log (std::sqrt (2.0)) * fs));

        if (options.harmonics >= 2)
            plan.harmonicReach = harmonicWindowsReach (fs, *reference.law, options.harmonics);
    }

    plan.linearPreRoll = std::clamp (plan.linearPreRoll, plan.preRoll, std::max (plan.preRoll, lagsBeforeOrigin));
    plan.driftReach = driftReachOf (reference);
    placeNoiseRegion (plan, recordedTail, fs);
    return plan;
}

//==============================================================================
/** The recording under analysis. One that its caller gives up has its memory given back as the
    deconvolution takes its samples in; readAgain then brings them back for a second one. */
struct RecordingInput
{
    const std::vector<double>& samples;
    std::vector<double>* givenUp = nullptr; // the same vector, when the caller gives it up
    std::function<std::vector<double>()> readAgain {};

    // Taken once: a vector given up grows while the deconvolution works in its memory.
    int length = (int) samples.size();

    int size() const { return length; }
};

/** The deconvolution of one recording, the response found in it and the lags kept around it. */
struct Located
{
    LagPlan plan;
    ResponseSearch search;
    std::vector<double> h; // lags plan.firstLag() on

    int indexOf (int lag) const { return lag - plan.firstLag(); }
};

Located locate (const RecordingInput& recording, const SweepReference& reference, const AnalysisOptions& options,
                int timeZero, const ProgressCallback& progress)
{
    Located located;
    const auto chooseLags = [&] (const double* whole, LagRange all)
    {
        located.search = searchResponse (whole, all, reference.activeLength);
        located.plan = planLags (recording.size(), reference, options, timeZero, located.search.peakLag);
        return LagRange { located.plan.firstLag(), located.plan.endLag() - located.plan.firstLag() };
    };

    located.h = recording.givenUp != nullptr ? deconvolveReleasing (*recording.givenUp, reference, options.method, chooseLags, progress)
                                             : deconvolve (recording.samples, reference, options.method, chooseLags, progress);
    return located;
}

/** The lags a whole deconvolution of this recording holds. */
int lagCount (int recordingLength, const SweepReference& reference)
{
    return (int) std::min<juce::int64> (std::numeric_limits<int>::max(), (juce::int64) recordingLength + reference.activeLength - 1);
}

void checkDetected (const Located& located, int recordingLength, const SweepReference& reference)
{
    const auto noiseDb = noisePeakToSurroundingDb (lagCount (recordingLength, reference));
    const auto figureDb = located.search.peakToSurroundingDb;

    if (figureDb < noiseDb + detectionMarginDb)
        throw NoSweepFound (("its strongest response stands only " + decibels (figureDb) + " above the lags around it, where noise alone reaches "
                             + decibels (noiseDb) + " and a response " + decibels (noiseDb + detectionMarginDb) + ": the recording holds no "
                             "response to this sweep (another sweep, a tone, only noise, or too short a piece of it)").toStdString());
}

/** A drift far beyond any clock's stretches the response as a sweep of another length does. */
void checkDriftIsAClock (const std::optional<ClockDrift>& measured)
{
    if (measured && std::abs (measured->ppm) > ClockDrift::largestPpm)
        throw NoSweepFound (("its response is smeared as by a sweep " + juce::String (std::abs (measured->ppm) * 1.0e-4, 2) + " % "
                             + (measured->ppm > 0.0 ? "longer" : "shorter") + " than this one, beyond any clock's drift: "
                             "the recording holds another sweep").toStdString());
}

FrequencyBand driftBand (const SweepReference& reference, FrequencyBand valid)
{
    const auto margin = std::exp2 (driftBandMarginOctaves);
    return { std::max (valid.lowHz, reference.band.lowHz * margin), std::min (valid.highHz, reference.band.highHz / margin) };
}

std::optional<ClockDrift> measureDrift (const Located& located, const SweepReference& reference, FrequencyBand valid)
{
    return measureClockDrift (located.h, located.indexOf (located.search.peakLag), located.plan.driftReach,
                              reference.sampleRate, reference.timing, driftBand (reference, valid));
}

/** The drift below which the response's top frequency moves by less than correctedPhaseCycles
    of its period over the sweep: a correction would change nothing that matters. */
double smallestCorrectedDriftPpm (const SweepReference& reference)
{
    return 1.0e6 * correctedPhaseCycles / (reference.band.highHz * reference.timing.activeSeconds);
}

double correctionFor (const DriftSetting& setting, const std::optional<ClockDrift>& measured, const SweepReference& reference)
{
    switch (setting.mode)
    {
        case DriftSetting::Mode::off:   return 0.0;
        case DriftSetting::Mode::given: return setting.ppm;
        case DriftSetting::Mode::automatic: break;
    }

    if (! measured)
        return 0.0;

    const auto matters = std::abs (measured->ppm) > smallestCorrectedDriftPpm (reference);
    const auto isSignificant = std::abs (measured->ppm) > significantDriftErrors * measured->uncertaintyPpm;
    return matters && isSignificant ? measured->ppm : 0.0;
}

//==============================================================================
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
}

/** The warnings of a recording that misses part of the sweep or of its tail. */
void checkCompleteness (ImpulseResponseAnalysis& analysis, const RecordedSweep& recorded, const LagPlan& plan,
                        const SweepReference& reference, int recordingLength)
{
    const auto fs = reference.sampleRate;
    const auto band = recorded.band;
    const auto validText = "the response is valid only from " + frequencyText (band.lowHz) + " to " + frequencyText (band.highHz)
                         + ", and no figure outside that band is given.";

    if (recorded.missingStartSeconds > 0.0)
        analysis.warnings.add ("The recording starts " + seconds (recorded.missingStartSeconds) + " after the sweep began: it is cut at the low end, and "
                               + validText);

    if (recorded.missingEndSeconds > 0.0)
        analysis.warnings.add ("The recording stops " + seconds (recorded.missingEndSeconds) + " before the sweep ended: it is cut at the high end, and "
                               + validText);

    const auto missing = (juce::int64) reference.activeStart + plan.origin + reference.activeLength + reference.tailLength() - recordingLength;
    analysis.figures.responseCut = missing > 0;

    if (analysis.figures.responseCut && recorded.missingEndSeconds == 0.0)
        analysis.warnings.add ("The recording stops " + seconds (missing / fs) + " before the sweep and its tail ended: the response is cut.");
}

/** The peak, the latency and the noise floor. */
void measureResponse (Figures& figures, const Located& located, double fs)
{
    const auto& plan = located.plan;
    const auto& h = located.h;
    const auto peak = located.indexOf (plan.peak);
    figures.latencySamples = interpolatedPeakPosition (h, peak) - located.indexOf (plan.timeZero);
    figures.latencyMs = figures.latencySamples * 1000.0 / fs;

    const auto origin = located.indexOf (plan.origin);
    const auto noise = rms (h, origin + plan.noiseBegin, origin + plan.noiseEnd);
    figures.noiseFloorDb = toDb (noise);
    figures.peakToNoiseDb = toDb (std::abs (h[(size_t) peak])) - figures.noiseFloorDb;
    figures.noiseRegionStartSeconds = (plan.noiseBegin + plan.anchor()) / fs;
    figures.noiseRegionEndSeconds = (plan.noiseEnd + plan.anchor()) / fs;
    figures.peakToSurroundingDb = located.search.peakToSurroundingDb;
}

void warnAboutLowPeakToNoise (ImpulseResponseAnalysis& analysis)
{
    const auto peakToNoise = analysis.figures.peakToNoiseDb;

    if (peakToNoise < lowestReliablePeakToNoiseDb)
        analysis.warnings.add ("The impulse response's peak lies only " + decibels (peakToNoise) + " above its noise floor, less than "
                               + juce::String (lowestReliablePeakToNoiseDb, 0) + " dB: its figures are unreliable. Raise the level, "
                               "or use a longer sweep or more takes.");
}

/** Where the linear response has died away, in samples after its peak. */
int responseDuration (const Located& located, const Figures& figures, double fs)
{
    const auto peakDb = figures.noiseFloorDb + figures.peakToNoiseDb;
    const auto threshold = fromDb (std::max (peakDb - responseDecayDb, figures.noiseFloorDb + responseAboveNoiseDb));
    const auto block = std::max (1, toSamples (responseBlockSeconds, fs));
    const auto peak = located.indexOf (located.plan.peak);
    const auto end = located.indexOf (located.plan.origin + located.plan.length);
    return std::max (0, endOfSignalAbove (located.h, peak, end, threshold, block) - peak);
}

void addHarmonics (ImpulseResponseAnalysis& analysis, const Located& located, const SweepReference& reference, int highestOrder)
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
    const auto& plan = located.plan;
    const auto secondHarmonicLag = reference.law->rateConstantSeconds() * std::log (2.0) * fs;
    const auto linearWindow = plan.linearPreRoll + responseDuration (located, analysis.figures, fs);

    if (secondHarmonicLag < linearWindow)
        analysis.warnings.add ("The sweep is too short for the harmonics to separate: the second harmonic lies "
                               + seconds (secondHarmonicLag / fs) + " before the linear response, within its "
                               + seconds (linearWindow / fs) + " window. Use a longer sweep or a narrower band.");

    // Each harmonic lies as far after its own time zero as the linear response after time zero:
    // its window is centred there, and its time zero placed that latency before.
    const auto latency = plan.peak - plan.timeZero;
    auto separation = separateHarmonics (located.h, located.indexOf (plan.peak), fs, *reference.law, highestOrder,
                                         analysis.response, analysis.validBand);
    analysis.harmonicResponses = std::move (separation.responses);
    analysis.harmonicTimeZeroIndices = std::move (separation.timeZeroIndices);

    for (auto& index : analysis.harmonicTimeZeroIndices)
        index -= latency;

    analysis.distortion = std::move (separation.distortion);
}

void describeDrift (ImpulseResponseAnalysis& analysis, const DriftSetting& setting, const std::optional<ClockDrift>& measured,
                    const SweepReference& reference)
{
    auto& figures = analysis.figures;

    if (measured)
    {
        figures.clockDriftPpm = measured->ppm;
        figures.clockDriftUncertaintyPpm = measured->uncertaintyPpm;
    }

    if (setting.mode == DriftSetting::Mode::off && correctionFor ({}, measured, reference) != 0.0)
        analysis.warnings.add ("The recorder's clock runs " + juce::String (measured->ppm, 1) + " ppm from the player's, and the correction is "
                               "off: the response is smeared in time, and its peak and peak-to-noise ratio are too low.");

    if (figures.driftCorrectionPpm != 0.0)
        analysis.notes.add ("The recording was resampled by " + juce::String (figures.driftCorrectionPpm, 2)
                            + " ppm onto the player's clock before the deconvolution.");
}

/** Where time zero lies and how the clock is handled; with a loopback channel, the drift is
    the one measured on it rather than on the response. */
struct ClockAndTimeZero
{
    int timeZero = 0;
    DriftSetting drift;
    bool fromLoopback = false;
    std::optional<ClockDrift> loopbackDrift {};
};

/** The deconvolution of a recording, found, checked and, where its drift asks for it, made again
    on the player's clock; correctionPpm is what was applied. */
struct Corrected
{
    Located located;
    std::optional<ClockDrift> measured;
    double correctionPpm = 0.0;
    int recordingLength = 0; // of the recording deconvolved, resampled or not
};

std::vector<double> resampledOnPlayersClock (const RecordingInput& recording, double driftPpm)
{
    return recording.givenUp != nullptr ? onPlayersClock (recording.readAgain(), driftPpm) : onPlayersClock (recording.samples, driftPpm);
}

Corrected locateOnPlayersClock (const RecordingInput& recording, const SweepReference& reference, const AnalysisOptions& options,
                                const ClockAndTimeZero& clock, const ProgressCallback& progress)
{
    const auto stage = [&progress] (double from, double share)
    {
        return [&progress, from, share] (double done) { if (progress) progress (from + share * done); };
    };

    Corrected corrected;
    corrected.located = locate (recording, reference, options, clock.timeZero, stage (0.0, 0.5));
    corrected.recordingLength = recording.size();
    checkDetected (corrected.located, recording.size(), reference);
    const auto recorded = recordedSweep (reference, recording.size(), corrected.located.search.peakLag);
    corrected.measured = clock.fromLoopback ? clock.loopbackDrift : measureDrift (corrected.located, reference, recorded.band);
    checkDriftIsAClock (corrected.measured);
    corrected.correctionPpm = correctionFor (clock.drift, corrected.measured, reference);

    if (corrected.correctionPpm != 0.0)
    {
        auto resampled = resampledOnPlayersClock (recording, corrected.correctionPpm);
        corrected.located = locate ({ resampled, &resampled }, reference, options, clock.timeZero, stage (0.5, 0.5));
        corrected.recordingLength = (int) resampled.size();
        checkDetected (corrected.located, corrected.recordingLength, reference);
    }

    return corrected;
}

/** Takes the measuring chain's response out of the kept lags, before anything is measured on
    them. The peak is looked for again close by, as a correction's phase may move it. */
void correctResponse (Located& located, const std::vector<ResponseCorrection>& corrections, double fs)
{
    if (corrections.empty())
        return;

    applyCorrections (located.h, fs, corrections);

    const auto reach = toSamples (peakSearchAfterCorrectionSeconds, fs);
    const auto peak = located.indexOf (located.plan.peak);
    const auto found = peakIndex (located.h, std::max (0, peak - reach), std::min ((int) located.h.size(), peak + reach + 1));
    located.plan.peak += found - peak;
}

void warnAboutHeldCorrections (ImpulseResponseAnalysis& analysis, const std::vector<ResponseCorrection>& corrections)
{
    const auto band = analysis.validBand;

    for (const auto& correction : corrections)
    {
        if (band.lowHz >= correction.range.lowHz && band.highHz <= correction.range.highHz)
            continue;

        analysis.warnings.add (correction.name.substring (0, 1).toUpperCase() + correction.name.substring (1) + " covers "
                               + hertzText (correction.range.lowHz) + " to " + hertzText (correction.range.highHz)
                               + " only, less than the measured " + hertzText (band.lowHz) + " to " + hertzText (band.highHz)
                               + ": beyond, its end values are held.");
    }
}

ImpulseResponseAnalysis analyse (const RecordingInput& recording, const SweepReference& reference,
                                 const AnalysisOptions& options, ClockAndTimeZero clock, const ProgressCallback& progress)
{
    const auto fs = reference.sampleRate;
    ImpulseResponseAnalysis analysis;
    analysis.sampleRate = fs;
    measureRecording (analysis.figures, analysis.warnings, recording.samples, reference, options.clipLevel);

    auto corrected = locateOnPlayersClock (recording, reference, options, clock,
                                           [&progress] (double done) { if (progress) progress (0.05 + 0.8 * done); });
    correctResponse (corrected.located, options.corrections, fs);
    const auto& located = corrected.located;
    const auto recordingLength = corrected.recordingLength;
    const auto recorded = recordedSweep (reference, recordingLength, located.search.peakLag);

    if (recorded.isEmpty())
        throw NoSweepFound ("the recording holds none of the sweep where its strongest response places it");

    checkCompleteness (analysis, recorded, located.plan, reference, recordingLength);
    analysis.figures.driftCorrectionPpm = corrected.correctionPpm;
    describeDrift (analysis, clock.drift, corrected.measured, reference);

    const auto& plan = located.plan;
    const auto& h = located.h;
    const auto origin = located.indexOf (plan.origin);
    analysis.validBand = recorded.band;
    warnAboutHeldCorrections (analysis, options.corrections);
    analysis.impulseResponse.assign (h.begin() + origin - plan.preRoll, h.begin() + origin + plan.length);
    analysis.timeZeroIndex = plan.preRoll - plan.anchor();
    measureResponse (analysis.figures, located, fs);
    warnAboutLowPeakToNoise (analysis);

    const auto windowLength = plan.linearPreRoll + plan.length;
    analysis.response = frequencyResponseOf (taperedStretch (h, origin - plan.linearPreRoll, origin + plan.length, plan.linearPreRoll / 2, plan.length / 10,
                                                             Spectrum::roomFor (windowLength)),
                                             plan.linearPreRoll - plan.anchor(), fs, analysis.validBand, options.smoothingFraction);

    addHarmonics (analysis, located, reference, options.harmonics);

    if (progress)
        progress (1.0);

    return analysis;
}

AnalysisOrError analyseChecked (const RecordingInput& input, double recordingSampleRate, const SweepReference& reference,
                                const AnalysisOptions& options, ClockAndTimeZero clock, const juce::String& channelName,
                                const ProgressCallback& progress)
{
    const auto& recording = input.samples;

    if (recordingSampleRate != reference.sampleRate)
        return analysisFailure ("The recording's sample rate (" + hz (recordingSampleRate) + ") differs from the sweep's ("
                        + hz (reference.sampleRate) + "); record at " + hz (reference.sampleRate) + ", as nothing is resampled.");

    if (const auto problem = checkSamples (recording))
        return analysisFailure (*problem);

    try
    {
        return { analyse (input, reference, options, clock, progress), {} };
    }
    catch (const NoSweepFound& e)
    {
        return analysisFailure ("No sweep found" + (channelName.isEmpty() ? juce::String() : " in " + channelName) + ": " + e.what() + ".");
    }
    catch (const std::bad_alloc&)
    {
        return analysisFailure ("Not enough memory to deconvolve a recording of " + juce::String (recording.size()) + " samples.");
    }
    catch (const std::runtime_error& e)
    {
        return analysisFailure (e.what());
    }
}
} // namespace

AnalysisOrError analyseRecording (const std::vector<double>& recording,
                                  double recordingSampleRate,
                                  const SweepReference& reference,
                                  const AnalysisOptions& options,
                                  const ProgressCallback& progress)
{
    return analyseChecked ({ recording }, recordingSampleRate, reference, options, { 0, options.drift }, {}, progress);
}

namespace
{
/** analyseRecording or analyseReleasingChannel; givenUp, when set, is that channel's vector. */
AnalysisOrError analyseChannel (const Recording& recording,
                                int channelIndex,
                                const SweepReference& reference,
                                AnalysisOptions options,
                                std::vector<double>* givenUp,
                                const std::function<std::vector<double>()>& readAgain,
                                const ProgressCallback& progress)
{
    if (channelIndex < 0 || channelIndex >= (int) recording.channels.size())
        return analysisFailure ("The recording holds no channel at index " + juce::String (channelIndex) + " (it holds "
                        + juce::String (recording.channels.size()) + ").");

    options.clipLevel = recording.clipLevel();
    const auto channelName = "channel " + juce::String (recording.channelNumbers[(size_t) channelIndex]);
    ClockAndTimeZero clock { 0, options.drift };

    if (options.loopbackChannel)
    {
        const auto& numbers = recording.channelNumbers;
        const auto loopback = std::find (numbers.begin(), numbers.end(), *options.loopbackChannel);

        if (loopback == numbers.end())
            return analysisFailure ("The loopback channel " + juce::String (*options.loopbackChannel) + " is not among the channels read.");

        if (loopback - numbers.begin() == channelIndex)
            return analysisFailure ("Channel " + juce::String (*options.loopbackChannel) + " is the loopback channel: it gives time zero, not a response.");

        const auto timing = measureLoopback (recording.channels[(size_t) (loopback - numbers.begin())], reference, options.method, options.drift);

        if (! timing.timing)
            return analysisFailure (timing.error);

        clock = { timing.timing->delaySamples, options.drift, true, timing.timing->drift };
    }

    const RecordingInput input { recording.channels[(size_t) channelIndex], givenUp, readAgain };
    return analyseChecked (input, recording.sampleRate, reference, options, clock, channelName, progress);
}
} // namespace

AnalysisOrError analyseRecording (const Recording& recording,
                                  int channelIndex,
                                  const SweepReference& reference,
                                  AnalysisOptions options,
                                  const ProgressCallback& progress)
{
    return analyseChannel (recording, channelIndex, reference, std::move (options), nullptr, {}, progress);
}

AnalysisOrError analyseReleasingChannel (Recording& recording,
                                         int channelIndex,
                                         const SweepReference& reference,
                                         AnalysisOptions options,
                                         const std::function<std::vector<double>()>& readAgain,
                                         const ProgressCallback& progress)
{
    // Checked here too: the channel's vector is taken before the analysis checks the index.
    if (channelIndex < 0 || channelIndex >= (int) recording.channels.size())
        return analyseRecording (recording, channelIndex, reference, std::move (options), progress);

    return analyseChannel (recording, channelIndex, reference, std::move (options), &recording.channels[(size_t) channelIndex], readAgain,
                           progress);
}

LoopbackTimingOrError measureLoopback (const std::vector<double>& loopback,
                                       const SweepReference& reference,
                                       DeconvolutionMethod method,
                                       const DriftSetting& drift)
{
    const auto failure = [] (const juce::String& why) { return LoopbackTimingOrError { {}, "The loopback channel gives no time zero: " + why }; };

    if (const auto problem = checkSamples (loopback))
        return failure (*problem);

    AnalysisOptions options;
    options.method = method;

    try
    {
        const auto corrected = locateOnPlayersClock ({ loopback }, reference, options, { 0, drift }, {});
        return { LoopbackTiming { corrected.located.search.peakLag, corrected.measured }, {} };
    }
    catch (const NoSweepFound& e)
    {
        return failure ("no sweep found, " + juce::String (e.what()) + ".");
    }
    catch (const std::bad_alloc&)
    {
        return failure ("there is not enough memory to deconvolve it.");
    }
    catch (const std::runtime_error& e)
    {
        return failure (e.what());
    }
}
