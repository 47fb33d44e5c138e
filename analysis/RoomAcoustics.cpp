#include "RoomAcoustics.h"
#include "Measurements.h"
#include "OctaveBandFilter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>

namespace
{
constexpr double minimumLengthSeconds = 0.05;
constexpr double startBelowPeakDb = 20.0;

// Lundeby et al. (1995): a first envelope over 10 to 50 ms, then 3 to 10 intervals per 10 dB of
// decay, the noise taken from 5 to 10 dB of decay past the crossing point (and never less than
// the last tenth of the response), the late decay fitted over 10 to 20 dB from 5 to 10 dB above
// the noise, a few iterations.
constexpr double firstWindowSeconds = 0.02;
constexpr double intervalsPer10Db = 5.0;
constexpr double noiseGapDb = 10.0;
constexpr double lateDecayTopAboveNoiseDb = 25.0;
constexpr double lateDecayBottomAboveNoiseDb = 5.0;
constexpr double firstFitBottomAboveNoiseDb = 10.0;
constexpr int maximumIterations = 5;

// A stretch taken for noise whose second half lies at least half as far below its first as the
// late decay predicts (and this far at least) is decay rather than noise: the response ended
// before its decay met any.
constexpr double tailStillDecayingDb = 3.0;

// A response that stops while its decay lies less than this far below the peak was cut short.
constexpr double cutResponseRangeDb = 60.0;

constexpr double minimumCorrelation = 0.95;
constexpr int minimumFitPoints = 3;
constexpr double filterResolutionBandwidthTime = 4.0;
constexpr double faintestDecayBelowDirectDb = 60.0;
constexpr double noiseBelowFitEndDb = 10.0;
constexpr double headroomWarningDb = 5.0;
constexpr double edtWarningRangeDb = 20.0;

//==============================================================================
// The nominal one-third-octave mid-band frequencies from 50 Hz to 10 kHz; the octaves are every
// third of them from 63 Hz.
constexpr double thirdOctaveNominalHz[] = { 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
                                            800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000 };
constexpr int thirdOctaveCount = (int) std::size (thirdOctaveNominalHz);
constexpr int thirdOctaveIndexOf1k = 13;
constexpr int firstOctaveIndex = 1; // 63 Hz
constexpr int lastOctaveIndex = 22; // 8 kHz

juce::String nameOf (double nominalHz)
{
    if (nominalHz < 1000.0)
        return juce::String ((int) nominalHz);

    return juce::String (nominalHz / 1000.0, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + "k";
}

FilterBand bandAt (int thirdOctaveIndex, int bandsPerOctave)
{
    const auto g = std::pow (10.0, 0.3);
    const auto x = (double) (thirdOctaveIndex - thirdOctaveIndexOf1k) / 3.0;
    const auto centre = 1000.0 * std::pow (g, x);
    const auto halfWidth = std::pow (g, 1.0 / (2.0 * bandsPerOctave));
    const auto nominal = thirdOctaveNominalHz[thirdOctaveIndex];
    return { nameOf (nominal), nominal, centre, centre / halfWidth, centre * halfWidth };
}

//==============================================================================
juce::String problemWith (const std::vector<float>& response, double sampleRate)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return "The sample rate must be a positive number.";

    const auto nonFinite = std::find_if (response.begin(), response.end(), [] (float v) { return ! std::isfinite (v); });

    if (nonFinite != response.end())
        return "The impulse response holds " + juce::String (std::isnan (*nonFinite) ? "NaN" : "infinite")
             + " samples, the first at sample " + juce::String ((juce::int64) (nonFinite - response.begin())) + ".";

    if ((double) response.size() < minimumLengthSeconds * sampleRate)
        return "The impulse response lasts " + juce::String (1000.0 * (double) response.size() / sampleRate, 1)
             + " ms; room acoustics need at least " + juce::String (1000.0 * minimumLengthSeconds, 0) + " ms.";

    if (std::all_of (response.begin(), response.end(), [] (float v) { return v == 0.0f; }))
        return "The impulse response is silent: every sample is zero.";

    return {};
}

/** ISO 3382-1: the response starts where its square first comes within 20 dB of its peak; here
    the response from sample 'from' on. */
int startIndexOf (const std::vector<double>& x, int from = 0)
{
    const auto first = x.begin() + from;
    const auto peak = std::abs (*std::max_element (first, x.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); }));
    const auto threshold = peak * std::pow (10.0, -startBelowPeakDb / 20.0);
    return (int) (std::find_if (first, x.end(), [threshold] (double v) { return std::abs (v) >= threshold; }) - x.begin());
}

/** x from sample 'start' on, squared in place. */
std::vector<double> squaredFrom (std::vector<double> x, int start)
{
    x.erase (x.begin(), x.begin() + start);

    for (auto& e : x)
        e *= e;

    return x;
}

double meanOf (const std::vector<double>& x, int begin, int end)
{
    double sum = 0.0;

    for (int i = begin; i < end; ++i)
        sum += x[(size_t) i];

    return end > begin ? sum / (end - begin) : 0.0;
}

//==============================================================================
struct LineFit
{
    double intercept = 0.0, slope = 0.0, correlation = 0.0;

    double at (double x) const { return intercept + slope * x; }
    double whereLevelIs (double y) const { return (y - intercept) / slope; }
};

/** Least squares through points added one at a time. */
class LineFitter
{
public:
    void add (double x, double y)
    {
        ++n;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
    }

    LineFit fit() const
    {
        const auto vx = n * sxx - sx * sx;
        const auto vy = n * syy - sy * sy;
        const auto cov = n * sxy - sx * sy;
        LineFit line;
        line.slope = vx > 0.0 ? cov / vx : 0.0;
        line.intercept = (sy - line.slope * sx) / n;
        line.correlation = vx > 0.0 && vy > 0.0 ? cov / std::sqrt (vx * vy) : 0.0;
        return line;
    }

private:
    int n = 0;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;
};

/** The squared response averaged over consecutive windows, in dB; point i stands at the window's
    middle, (i + 0.5) * window samples. */
struct Envelope
{
    int window = 1;
    std::vector<double> levelsDb;

    double timeOf (size_t i) const { return ((double) i + 0.5) * window; }

    size_t peak() const { return (size_t) (std::max_element (levelsDb.begin(), levelsDb.end()) - levelsDb.begin()); }

    /** The first point from 'from' on at or below levelDb; the number of points when none is. */
    size_t firstAtOrBelow (double levelDb, size_t from) const
    {
        while (from < levelsDb.size() && levelsDb[from] > levelDb)
            ++from;

        return from;
    }

    /** One past the last point from 'from' on that stands before the sample 'before' and above
        levelDb; 'from' when none does. */
    size_t endOfPointsAbove (double levelDb, size_t from, double before) const
    {
        auto end = from;

        for (auto i = from; i < levelsDb.size() && timeOf (i) < before; ++i)
            if (levelsDb[i] > levelDb)
                end = i + 1;

        return end;
    }

    LineFit fitOver (size_t first, size_t end) const
    {
        LineFitter fitter;

        for (auto i = first; i < end; ++i)
            fitter.add (timeOf (i), levelsDb[i]);

        return fitter.fit();
    }
};

Envelope envelopeOf (const std::vector<double>& energy, int window)
{
    Envelope envelope;
    envelope.window = std::max (1, window);

    for (size_t begin = 0; begin + (size_t) envelope.window <= energy.size(); begin += (size_t) envelope.window)
        envelope.levelsDb.push_back (powerToDb (meanOf (energy, (int) begin, (int) begin + envelope.window)));

    return envelope;
}

//==============================================================================
/** Where a band's decay meets its noise, after Lundeby et al. (1995); all in samples from the
    start, levels in dB of energy per sample. */
struct NoiseLimit
{
    int crossing = 0;
    double noiseEnergy = 0.0; // 0 where the decay never reached any noise
    double floorDb = 0.0;     // the noise's level, or the decay's at the end where it reached none
    double peakDb = 0.0;      // of the first, 20 ms envelope
    LineFit lateDecay;        // dB over samples
};

int samplesFor (double levelDropDb, const LineFit& decay)
{
    return (int) std::lround (levelDropDb / -decay.slope);
}

/** The late decay: a line over the envelope from 25 dB down to 5 dB above the noise. The range
    ends at the last point above that before the last crossing point, not at the first below
    it: in a low band the envelope of a decay dips by several dB now and then. */
std::optional<LineFit> lateDecayOf (const Envelope& envelope, double noiseDb, int lastCrossing)
{
    const auto first = envelope.firstAtOrBelow (noiseDb + lateDecayTopAboveNoiseDb, envelope.peak());
    const auto end = envelope.endOfPointsAbove (noiseDb + lateDecayBottomAboveNoiseDb, first, lastCrossing);

    if (end < first + 3)
        return {};

    const auto line = envelope.fitOver (first, end);
    return line.slope < 0.0 ? std::optional<LineFit> (line) : std::nullopt;
}

/** The first estimate: the noise from the last tenth, a line from the peak down to 10 dB above it. */
std::optional<NoiseLimit> firstNoiseLimit (const std::vector<double>& energy, int tailLength, double sampleRate)
{
    const auto length = (int) energy.size();
    const auto envelope = envelopeOf (energy, (int) std::lround (firstWindowSeconds * sampleRate));
    const auto noiseDb = powerToDb (meanOf (energy, length - tailLength, length));
    const auto peak = envelope.peak();

    NoiseLimit limit;
    limit.peakDb = envelope.levelsDb.empty() ? noiseDb : envelope.levelsDb[peak];

    if (limit.peakDb < noiseDb + firstFitBottomAboveNoiseDb)
        return {};

    const auto end = std::max (peak + 2, envelope.firstAtOrBelow (noiseDb + firstFitBottomAboveNoiseDb, peak));
    limit.lateDecay = envelope.fitOver (peak, std::min (end, envelope.levelsDb.size()));

    if (limit.lateDecay.slope >= 0.0)
        return {};

    limit.crossing = std::clamp ((int) limit.lateDecay.whereLevelIs (noiseDb), 0, length);
    return limit;
}

/** True where the stretch taken for noise still falls like the late decay. */
bool tailStillDecays (const std::vector<double>& energy, int noiseStart, const LineFit& lateDecay)
{
    const auto length = (int) energy.size();
    const auto middle = (noiseStart + length) / 2;
    const auto predictedDropDb = -lateDecay.slope * (length - noiseStart) / 2.0;
    const auto measuredDropDb = powerToDb (meanOf (energy, noiseStart, middle)) - powerToDb (meanOf (energy, middle, length));
    return measuredDropDb >= std::max (tailStillDecayingDb, 0.5 * predictedDropDb);
}

std::optional<NoiseLimit> noiseLimitOf (const std::vector<double>& energy, double sampleRate)
{
    const auto length = (int) energy.size();
    const auto tailLength = std::max (1, length / 10);
    auto limit = firstNoiseLimit (energy, tailLength, sampleRate);

    if (! limit)
        return {};

    auto noiseStart = length - tailLength;

    for (int iteration = 0; iteration < maximumIterations; ++iteration)
    {
        const auto window = std::clamp (samplesFor (10.0 / intervalsPer10Db, limit->lateDecay), 1, tailLength);
        const auto envelope = envelopeOf (energy, window);
        noiseStart = std::clamp (limit->crossing + samplesFor (noiseGapDb, limit->lateDecay), 0, length - tailLength);
        const auto noiseDb = powerToDb (meanOf (energy, noiseStart, length));
        const auto lateDecay = lateDecayOf (envelope, noiseDb, limit->crossing);

        if (! lateDecay)
            break;

        const auto crossing = std::clamp ((int) lateDecay->whereLevelIs (noiseDb), 0, length);

        // The noise was measured from noiseStart on: a decay that would meet it later than that
        // is a line through the envelope's fluctuations, not an improvement.
        if (crossing > noiseStart)
            break;

        const auto converged = std::abs (crossing - limit->crossing) < window;
        limit->lateDecay = *lateDecay;
        limit->crossing = crossing;

        if (converged)
            break;
    }

    if (tailStillDecays (energy, noiseStart, limit->lateDecay))
    {
        limit->crossing = length;
        limit->floorDb = limit->lateDecay.at (length);
        return limit;
    }

    limit->noiseEnergy = meanOf (energy, noiseStart, length);
    limit->floorDb = powerToDb (limit->noiseEnergy);
    return limit;
}

//==============================================================================
/** A band's energy over time, from the band's onset: the squared response up to the crossing
    point, followed by the late decay's exponential, extrapolated for the energy that the
    truncation cuts off. Time zero, when the room sent the first sound, lies 'zero' samples after
    the onset: what comes before it is that sound's ringing, which the backward filter moved
    ahead of it. */
class DecayEnergy
{
public:
    DecayEnergy (std::vector<double> energyFromOnset, int zeroIndex, const NoiseLimit& limit)
        : energy (std::move (energyFromOnset)),
          zero (zeroIndex),
          noise (limit.noiseEnergy),
          rate (-limit.lateDecay.slope * std::log (10.0) / 10.0),
          levelAtCrossing (dbToPower (limit.lateDecay.at (limit.crossing)))
    {
        energy.resize ((size_t) limit.crossing);
    }

    int crossing() const { return (int) energy.size(); }
    int zeroIndex() const { return zero; }

    /** The energy from the onset up to the sample 'end', over all time, less the noise (its mean,
        which would otherwise count as the room's). */
    double before (double end) const
    {
        double sum = 0.0;
        const auto measuredEnd = (int) std::min (end, (double) crossing());

        for (int i = 0; i < measuredEnd; ++i)
            sum += energy[(size_t) i] - noise;

        return sum + (end > crossing() ? tail() * -std::expm1 (-rate * (end - crossing())) : 0.0);
    }

    double total() const { return before (std::numeric_limits<double>::infinity()); }

    /** The energy's first moment about time zero, over all time, less the noise. */
    double firstMoment() const
    {
        double sum = 0.0;

        for (int i = 0; i < crossing(); ++i)
            sum += (double) (i - zero) * (energy[(size_t) i] - noise);

        return sum + tail() * (crossing() - zero + 1.0 / rate);
    }

    /** Schroeder's backward integral in dB re all the energy from the onset, one value per sample
        from time zero to the crossing point; the energy ahead of time zero counts as time zero's
        own, the first sound's. Less the noise, a stretch of the band can hold less energy than
        the noise's mean: in a narrow band the noise's energy stays alike for 1 / bandwidth (86 ms
        at 50 Hz), longer than a short decay's last stretch before the crossing lasts. Summed back
        from there, the integral would fall to nothing and rise again before it, so each value is
        raised to the largest that follows it: such a stretch counts as holding no energy of the
        decay, not less than none, and the curve never rises. */
    std::vector<double> decayCurveDb() const
    {
        std::vector<double> curve ((size_t) (crossing() - zero + 1));
        auto remaining = tail();
        curve.back() = remaining;

        for (auto i = crossing(); i-- > zero;)
            curve[(size_t) (i - zero)] = remaining += energy[(size_t) i] - noise;

        for (int i = 0; i < zero; ++i)
            curve.front() += energy[(size_t) i] - noise;

        for (auto i = curve.size() - 1; i-- > 0;)
            curve[i] = std::max (curve[i], curve[i + 1]);

        const auto atStart = curve.front();

        for (auto& c : curve)
            c = powerToDb (c / atStart);

        return curve;
    }

private:
    /** The extrapolated energy beyond the crossing point. */
    double tail() const { return levelAtCrossing / rate; }

    std::vector<double> energy; // up to the crossing point
    int zero;
    double noise;           // energy per sample
    double rate;            // per sample, of the energy
    double levelAtCrossing; // energy per sample
};

//==============================================================================
struct DecayRange
{
    const char* name;
    double upperDb, lowerDb;
    bool needsRangeAboveNoise; // ISO 3382-1's 10 dB between the range's end and the noise
};

constexpr DecayRange edtRange { "EDT", 0.0, -10.0, false };
constexpr DecayRange t20Range { "T20", -5.0, -25.0, true };
constexpr DecayRange t30Range { "T30", -5.0, -35.0, true };

juce::String db (double value) { return juce::String (value, 1) + " dB"; }

ReverberationTime missing (ReverberationTime time, const juce::String& reason)
{
    time.seconds.reset();
    time.missingReason = reason;
    time.warning = {};
    return time;
}

juce::String shorterThanTheFilterResolves (const juce::String& figure, double bandwidthHz)
{
    return figure + " is shorter than the band's filter can resolve (" + juce::String (filterResolutionBandwidthTime / bandwidthHz, 3) + " s)";
}

/** The reverberation time from the least-squares line through the decay curve over range.
    bandwidthHz is the band filter's (0 for none): a decay faster than four over it is the
    filter's own, even filtered backwards (ISO 3382-2 asks B T > 4 for time-reversed filtering). */
ReverberationTime reverberationTimeOf (const std::vector<double>& curveDb, double sampleRate, double dynamicRangeDb,
                                       double bandwidthHz, const DecayRange& range)
{
    ReverberationTime time;
    time.dynamicRangeDb = dynamicRangeDb;
    const auto neededRangeDb = -range.lowerDb + noiseBelowFitEndDb;

    if (range.needsRangeAboveNoise && dynamicRangeDb < neededRangeDb)
        return missing (time, "dynamic range " + db (dynamicRangeDb) + ", " + range.name + " needs " + juce::String (neededRangeDb, 0) + " dB");

    const auto firstBelow = [&] (double levelDb) { return (size_t) (std::find_if (curveDb.begin(), curveDb.end(), [levelDb] (double c) { return c <= levelDb; }) - curveDb.begin()); };
    const auto first = firstBelow (range.upperDb);
    const auto last = firstBelow (range.lowerDb);

    if (last >= curveDb.size())
        return missing (time, "the decay curve ends at " + db (curveDb.back()) + ", above the " + db (range.lowerDb) + " that " + range.name + " needs");

    if (last < first + minimumFitPoints - 1)
        return missing (time, bandwidthHz > 0.0 ? shorterThanTheFilterResolves (range.name, bandwidthHz)
                                                : "the decay curve falls through " + juce::String (range.name) + "'s range within "
                                                      + juce::String (last - first + 1) + " samples, too fast to measure");

    LineFitter fitter;

    for (auto i = first; i <= last; ++i)
        fitter.add ((double) i / sampleRate, curveDb[i]);

    const auto line = fitter.fit();
    time.correlation = line.correlation;

    if (line.slope >= 0.0)
        return missing (time, "the decay curve does not fall over " + juce::String (range.name) + "'s range");

    // A curve that is no straight line over the range has no one slope to give, whichever range it is.
    if (std::abs (line.correlation) < minimumCorrelation)
        return missing (time, "correlation " + juce::String (line.correlation, 3) + ", below " + juce::String (minimumCorrelation, 2) + " in magnitude");

    const auto seconds = -60.0 / line.slope;

    if (bandwidthHz > 0.0 && seconds * bandwidthHz < filterResolutionBandwidthTime)
        return missing (time, shorterThanTheFilterResolves (juce::String (range.name) + " of " + juce::String (seconds, 3) + " s", bandwidthHz));

    time.seconds = seconds;

    if (range.needsRangeAboveNoise && dynamicRangeDb < neededRangeDb + headroomWarningDb)
        time.warning = "little headroom: dynamic range " + db (dynamicRangeDb) + ", " + range.name + " needs " + juce::String (neededRangeDb, 0) + " dB";
    else if (! range.needsRangeAboveNoise && dynamicRangeDb < edtWarningRangeDb)
        time.warning = "little headroom: dynamic range " + db (dynamicRangeDb) + " leaves the end of " + range.name + " "
                     + db (dynamicRangeDb + range.lowerDb) + " above the noise";

    return time;
}

RoomFigure figure (double value) { return { value, {} }; }
RoomFigure missingFigure (const juce::String& reason) { return { std::nullopt, reason }; }

/** How a band's filter, run backwards, moves a sound in time: its ringing rises ahead of the
    sound, first within 20 dB of its peak onsetLead samples ahead (so a band's start, found as
    ISO 3382-1 asks, lies that far ahead of the sound that started it), with the centroid of its
    energy energyDelay samples ahead. */
struct FilterTiming
{
    int ringing = 0; // samples ahead of a sound that its ringing spans: 100 dB down at the far end
    int onsetLead = 0;
    double energyDelay = 0.0;
};

/** Why the band has no decay to measure, if it has none. Filtered backwards, a first sound's
    energy in the band lies before time zero; where what follows it is far weaker, the decay curve
    would describe some faint remainder of the response (the ringing of a band edge, say) as if it
    were the room's. */
juce::String faintDecayAfter (const DecayEnergy& decay)
{
    const auto ahead = decay.before (decay.zeroIndex());
    const auto after = decay.total() - ahead;

    if (ahead <= 0.0)
        return {};

    if (after <= 0.0)
        return "no decay stands above the noise after the direct sound";

    const auto belowDirectDb = powerToDb (ahead / after);

    if (belowDirectDb < faintestDecayBelowDirectDb)
        return {};

    return "no decay: after the direct sound the band's energy lies " + db (belowDirectDb) + " below it";
}

void setEnergyFiguresMissing (BandAcoustics& band, const juce::String& reason)
{
    for (auto* f : { &band.c50Db, &band.c80Db, &band.d50, &band.centreTimeSeconds, &band.energyDb })
        *f = missingFigure (reason);
}

RoomFigure clarityDbOf (double early, double total, const char* window)
{
    if (early <= 0.0 || early >= total)
        return missingFigure (juce::String ("no energy stands above the noise on one side of ") + window);

    return figure (10.0 * std::log10 (early / (total - early)));
}

/** Clarity, definition, centre time and the band's energy, with the band's energy counted by when the room sent it:
    filtered backwards, the energy that the room sends at some moment comes out energyDelay
    samples earlier on average, so the 50 and 80 ms limits move that much earlier too. The decay
    curve keeps the band's own time instead: after time zero, a decay filtered backwards keeps
    its shape exactly, where moving it would blur its start with the filter's ringing. */
void setEnergyRatios (BandAcoustics& band, const DecayEnergy& decay, const FilterTiming& timing, double sampleRate)
{
    const auto total = decay.total();

    if (total <= 0.0)
        return setEnergyFiguresMissing (band, "no energy stands above the noise");

    const auto energyUpTo = [&] (double seconds) { return decay.before (decay.zeroIndex() + seconds * sampleRate - timing.energyDelay); };
    const auto first50ms = energyUpTo (0.05);

    band.c50Db = clarityDbOf (first50ms, total, "50 ms");
    band.c80Db = clarityDbOf (energyUpTo (0.08), total, "80 ms");
    band.d50 = figure (std::clamp (first50ms / total, 0.0, 1.0));
    band.centreTimeSeconds = figure ((decay.firstMoment() / total + timing.energyDelay) / sampleRate);
    band.energyDb = figure (powerToDb (total));
}

std::vector<float> decimated (const std::vector<double>& curveDb, double stepSeconds, double sampleRate)
{
    std::vector<float> points;

    for (int k = 0;; ++k)
    {
        const auto i = (size_t) std::lround (k * stepSeconds * sampleRate);

        if (i >= curveDb.size())
            return points;

        points.push_back ((float) curveDb[i]);
    }
}

BandAcoustics withEveryFigureMissing (BandAcoustics band, const juce::String& reason)
{
    for (auto* time : { &band.edt, &band.t20, &band.t30 })
        time->missingReason = reason;

    setEnergyFiguresMissing (band, reason);
    return band;
}

/** A band's time zero: the sound that started the band, onsetLead samples after the band's start.
    The band places that sound no closer than its filter's ringing spans (a decay's onset, unlike
    an impulse's, comes within 20 dB of the peak some milliseconds late), while the broadband
    start places it to the sample: where the two lie that close, they are the same sound. */
int timeZeroOf (int bandStart, const FilterTiming& timing, int broadbandStart)
{
    const auto sound = bandStart + timing.onsetLead;
    return std::abs (broadbandStart - sound) <= timing.onsetLead ? broadbandStart : sound;
}

/** Every figure of one band. inBand is the response filtered into the band, after
    timing.ringing samples of silence that leave room for the ringing ahead of its first sample.
    The band starts where ISO 3382-1 puts a response's start, where its level first comes within
    20 dB of its peak. Filtered backwards, nothing before that start reaches the band after it,
    and the broadband start that may place time zero is that of the response from there on: so
    nothing before the band's start moves any of its figures. */
BandAcoustics acousticsOf (const FilterBand& filterBand, std::vector<double> inBand, const FilterTiming& timing,
                           const std::vector<double>& response, double sampleRate)
{
    BandAcoustics band;
    band.band = filterBand;
    const auto onset = startIndexOf (inBand);
    const auto broadbandStart = timing.ringing + startIndexOf (response, std::max (0, onset - timing.ringing));
    const auto zero = std::clamp (timeZeroOf (onset, timing, broadbandStart), std::max (onset, timing.ringing), (int) inBand.size() - 1);
    band.startSeconds = (zero - timing.ringing) / sampleRate;

    auto energy = squaredFrom (std::move (inBand), onset);
    const auto limit = noiseLimitOf (energy, sampleRate);

    if (! limit || limit->crossing <= zero - onset)
        return withEveryFigureMissing (band, "no decay stands " + juce::String (firstFitBottomAboveNoiseDb, 0) + " dB above the noise");

    band.peakToNoiseDb = limit->peakDb - limit->floorDb;
    band.noiseLevelDb = -band.peakToNoiseDb;
    band.truncationSeconds = (onset + limit->crossing - zero) / sampleRate;

    const DecayEnergy decay (std::move (energy), zero - onset, *limit);
    setEnergyRatios (band, decay, timing, sampleRate);

    if (const auto reason = faintDecayAfter (decay); reason.isNotEmpty())
    {
        for (auto* time : { &band.edt, &band.t20, &band.t30 })
            *time = missing (*time, reason);

        band.c50Db = band.c80Db = missingFigure (reason);
        return band;
    }

    const auto curveDb = decay.decayCurveDb();
    const auto bandwidthHz = filterBand.upperEdgeHz - filterBand.lowerEdgeHz;
    band.edt = reverberationTimeOf (curveDb, sampleRate, band.peakToNoiseDb, bandwidthHz, edtRange);
    band.t20 = reverberationTimeOf (curveDb, sampleRate, band.peakToNoiseDb, bandwidthHz, t20Range);
    band.t30 = reverberationTimeOf (curveDb, sampleRate, band.peakToNoiseDb, bandwidthHz, t30Range);
    band.decayCurveDb = decimated (curveDb, band.decayCurveStepSeconds, sampleRate);
    return band;
}

BandAcoustics broadbandAcousticsOf (const std::vector<double>& response, double sampleRate)
{
    FilterBand broadband;
    broadband.name = "broadband";
    return acousticsOf (broadband, response, {}, response, sampleRate);
}

/** The filter's ringing, filtered backwards, spans about ten over the bandwidth in seconds
    before a sound: its energy has fallen by 100 dB by then. */
int ringingSamples (const FilterBand& band, double sampleRate)
{
    return (int) std::ceil (10.0 / (band.upperEdgeHz - band.lowerEdgeHz) * sampleRate);
}

double sumOfSquares (const std::vector<double>& x)
{
    double sum = 0.0;

    for (const auto v : x)
        sum += v * v;

    return sum;
}

FilterTiming timingOf (const OctaveBandFilter& filter, int ringing)
{
    std::vector<double> impulse ((size_t) ringing + 1, 0.0);
    impulse.back() = 1.0;
    const auto response = filter.filteredBackwards (impulse);

    FilterTiming timing;
    timing.ringing = ringing;
    timing.onsetLead = ringing - startIndexOf (response);

    for (int i = 0; i <= ringing; ++i)
        timing.energyDelay += (ringing - i) * response[(size_t) i] * response[(size_t) i];

    timing.energyDelay /= sumOfSquares (response);
    return timing;
}

/** The response filtered into the band after 'silence' samples of silence, which leave room for
    the ringing ahead of its first sample. */
std::vector<double> inBandAfterSilence (const OctaveBandFilter& filter, const std::vector<double>& response, int silence)
{
    std::vector<double> padded ((size_t) silence + response.size(), 0.0);
    std::copy (response.begin(), response.end(), padded.begin() + silence);
    return filter.filteredBackwards (padded);
}

BandAcoustics acousticsInBand (const FilterBand& band, const std::vector<double>& response, double sampleRate)
{
    if (band.upperEdgeHz >= 0.5 * sampleRate)
    {
        BandAcoustics outOfRange;
        outOfRange.band = band;
        return withEveryFigureMissing (outOfRange, "the band reaches above half the sample rate");
    }

    const OctaveBandFilter filter (band.lowerEdgeHz, band.upperEdgeHz, sampleRate);
    const auto timing = timingOf (filter, ringingSamples (band, sampleRate));
    return acousticsOf (band, inBandAfterSilence (filter, response, timing.ringing), timing, response, sampleRate);
}

//==============================================================================
/** Runs analyse (i) for i in [0, count) on every core, the calling thread among them, which
    reports progress as the tasks finish. Rethrows running out of memory on any thread. */
template <typename Analyse>
void runOnEveryCore (int count, Analyse&& analyse, const std::function<void (double)>& progress)
{
    std::atomic<int> next { 0 }, done { 0 };
    std::atomic<bool> outOfMemory { false };

    const auto work = [&] (bool reportsProgress)
    {
        try
        {
            for (int i; (i = next++) < count && ! outOfMemory;)
            {
                analyse (i);
                ++done;

                if (reportsProgress && progress)
                    progress ((double) done / count);
            }
        }
        catch (const std::bad_alloc&)
        {
            outOfMemory = true;
        }
    };

    std::vector<std::thread> helpers;
    const auto helperCount = std::min (count, (int) std::thread::hardware_concurrency()) - 1;

    try
    {
        for (int h = 0; h < helperCount; ++h)
            helpers.emplace_back (work, false);
    }
    catch (const std::system_error&)
    {
        // Fewer helpers, or none: the calling thread does the rest.
    }

    work (true);

    for (auto& helper : helpers)
        helper.join();

    if (outOfMemory)
        throw std::bad_alloc();

    if (progress)
        progress (1.0);
}

RoomAcoustics analyse (const std::vector<float>& impulseResponse, double sampleRate, BandSet bandSet,
                       const std::function<void (double)>& progress)
{
    const std::vector<double> response (impulseResponse.begin(), impulseResponse.end());

    RoomAcoustics room;
    room.sampleRate = sampleRate;
    room.bandSet = bandSet;

    const auto bands = bandsOf (bandSet);
    room.bands.resize (bands.size());
    const auto broadbandTask = (int) bands.size();

    runOnEveryCore (broadbandTask + 1,
                    [&] (int i)
                    {
                        if (i == broadbandTask)
                            room.broadband = broadbandAcousticsOf (response, sampleRate);
                        else
                            room.bands[(size_t) i] = acousticsInBand (bands[(size_t) i], response, sampleRate);
                    },
                    progress);

    room.startSeconds = room.broadband.startSeconds;
    return room;
}

bool endsWithCutDecay (const BandAcoustics& band, int responseEnd, double sampleRate)
{
    const auto truncatedAtTheEnd = std::lround ((band.startSeconds + band.truncationSeconds) * sampleRate) >= responseEnd;
    return truncatedAtTheEnd && band.peakToNoiseDb > 0.0 && band.peakToNoiseDb < cutResponseRangeDb;
}

void addWarnings (RoomAcoustics& room, int responseLength)
{
    if (room.startSeconds == 0.0)
        room.warnings.add ("The response starts at its first sample: its beginning may have been cut off.");

    juce::StringArray cut;

    for (const auto& band : room.bands)
        if (endsWithCutDecay (band, responseLength, room.sampleRate))
            cut.add (band.band.name);

    if (endsWithCutDecay (room.broadband, responseLength, room.sampleRate))
        cut.add (room.broadband.band.name);

    if (! cut.isEmpty())
        room.warnings.add ("The response looks cut: it ends less than " + juce::String (cutResponseRangeDb, 0)
                           + " dB below its peak, before the decay reached the noise (" + cut.joinIntoString (", ") + ").");
}
} // namespace

//==============================================================================
juce::String toString (BandSet bands)
{
    return bands == BandSet::octave ? "octave" : "third";
}

std::optional<BandSet> bandSetFromString (const juce::String& name)
{
    for (const auto bands : { BandSet::octave, BandSet::thirdOctave })
        if (name.equalsIgnoreCase (toString (bands)))
            return bands;

    return {};
}

std::vector<FilterBand> bandsOf (BandSet bands)
{
    const auto bandsPerOctave = bands == BandSet::octave ? 1 : 3;
    const auto first = bands == BandSet::octave ? firstOctaveIndex : 0;
    const auto last = bands == BandSet::octave ? lastOctaveIndex : thirdOctaveCount - 1;
    std::vector<FilterBand> result;

    for (int i = first; i <= last; i += 3 / bandsPerOctave)
        result.push_back (bandAt (i, bandsPerOctave));

    return result;
}

RoomAcousticsOrError analyseRoom (const std::vector<float>& impulseResponse,
                                  double sampleRate,
                                  BandSet bands,
                                  const std::function<void (double progress)>& progress)
{
    if (const auto problem = problemWith (impulseResponse, sampleRate); problem.isNotEmpty())
        return { std::nullopt, problem };

    try
    {
        auto room = analyse (impulseResponse, sampleRate, bands, progress);
        addWarnings (room, (int) impulseResponse.size());
        return { std::move (room), {} };
    }
    catch (const std::bad_alloc&)
    {
        return { std::nullopt, "Not enough memory for the room acoustics of this response." };
    }
}

BroadbandAcousticsOrError analyseBroadband (const std::vector<float>& impulseResponse, double sampleRate)
{
    if (const auto problem = problemWith (impulseResponse, sampleRate); problem.isNotEmpty())
        return { std::nullopt, problem };

    try
    {
        return { broadbandAcousticsOf (std::vector<double> (impulseResponse.begin(), impulseResponse.end()), sampleRate), {} };
    }
    catch (const std::bad_alloc&)
    {
        return { std::nullopt, "Not enough memory for the decay curve of this response." };
    }
}

StrengthReference strengthReferenceOf (const RoomAcoustics& freeField, double distanceMetres)
{
    // Energy falls with the square of the distance from a point source.
    const auto to10m = 20.0 * std::log10 (distanceMetres / 10.0);
    const auto at10m = [to10m] (const RoomFigure& energy) { return energy.value ? figure (*energy.value + to10m) : energy; };

    StrengthReference reference;

    for (const auto& band : freeField.bands)
        reference.bandEnergyDb.push_back (at10m (band.energyDb));

    reference.broadbandEnergyDb = at10m (freeField.broadband.energyDb);
    return reference;
}

StrengthReference strengthReferenceAt (double energyDb, BandSet bands)
{
    return { std::vector<RoomFigure> (bandsOf (bands).size(), figure (energyDb)), figure (energyDb) };
}

namespace
{
RoomFigure strengthOf (const RoomFigure& energyDb, const RoomFigure& referenceDb)
{
    if (! energyDb.value)
        return missingFigure (energyDb.missingReason);

    if (! referenceDb.value)
        return missingFigure ("the free-field reference has no energy to compare: " + referenceDb.missingReason);

    return figure (*energyDb.value - *referenceDb.value);
}
} // namespace

void measureStrength (RoomAcoustics& room, const StrengthReference& reference)
{
    jassert (reference.bandEnergyDb.size() == room.bands.size());

    for (size_t i = 0; i < room.bands.size(); ++i)
        room.bands[i].strengthDb = strengthOf (room.bands[i].energyDb, reference.bandEnergyDb[i]);

    room.broadband.strengthDb = strengthOf (room.broadband.energyDb, reference.broadbandEnergyDb);
    room.measuresStrength = true;
}
