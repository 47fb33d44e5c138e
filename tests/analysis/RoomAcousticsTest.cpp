#include "analysis/Fft.h"
#include "analysis/OctaveBandFilter.h"
#include "analysis/RoomAcoustics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>

// Rooms with known answers: white Gaussian noise under an exponential envelope, -60 dB at the
// reverberation time T, after a short delay, with stationary noise added. Its energy decay,
// clarity and definition follow in closed form from T.
//
// In a band, though, one such response is one random draw: its band energy fluctuates like that
// of band-limited noise, and so does every figure measured from it (ISO 3382-2, Annex A, gives
// the spread of T20 and T30). Below 1 kHz that spread is larger than a few per cent, whatever
// the method, so the bands are checked on the mean over several draws, within the tolerance or
// three standard errors of that mean, whichever is wider; the broadband figures, whose spread is
// small, are checked draw by draw.
namespace
{
constexpr double fs = 48000.0;
constexpr double noNoise = -std::numeric_limits<double>::infinity();
constexpr double ln10 = 2.302585092994046;
constexpr double decayPerT = 6.0 * ln10; // e-folds of energy over the reverberation time

/** Decaying noise with T60 = t60 after 10 ms of silence, lasting 1.5 t60 + 0.5 s, with
    stationary noise noiseDb below its largest sample. */
std::vector<float> decayingNoise (double t60, double noiseDb, unsigned seed, double sampleRate = fs)
{
    const auto delay = (int) (0.01 * sampleRate);
    const auto length = delay + (int) ((1.5 * t60 + 0.5) * sampleRate);
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::vector<double> decay ((size_t) length, 0.0);

    for (int i = delay; i < length; ++i)
        decay[(size_t) i] = gauss (random) * std::exp (-0.5 * decayPerT * (i - delay) / sampleRate / t60);

    const auto peak = std::abs (*std::max_element (decay.begin(), decay.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); }));
    const auto noise = std::isfinite (noiseDb) ? peak * std::pow (10.0, noiseDb / 20.0) : 0.0;
    std::vector<float> response ((size_t) length);

    for (size_t i = 0; i < response.size(); ++i)
        response[i] = (float) (decay[i] + noise * gauss (random));

    return response;
}

double clarityDb (double t60, double earlySeconds) { return 10.0 * std::log10 (std::exp (decayPerT * earlySeconds / t60) - 1.0); }
double definition (double t60) { return 1.0 - std::exp (-decayPerT * 0.05 / t60); }

//==============================================================================
// The spread of one draw's figures in a band of noise bandwidth B.

/** ISO 3382-2, Annex A, for the integrated impulse response (as good as 10 averaged decays). */
double t20StandardDeviation (double t60, double bandwidthHz) { return 0.88 * t60 * std::sqrt ((1.0 + 1.90 / 10.0) / (bandwidthHz * t60)); }
double t30StandardDeviation (double t60, double bandwidthHz) { return 0.55 * t60 * std::sqrt ((1.0 + 1.52 / 10.0) / (bandwidthHz * t60)); }

/** The first 10 dB scatter about twice as much as T20's 20 dB (measured over 30 draws). */
double edtStandardDeviation (double t60, double bandwidthHz) { return 2.0 * t20StandardDeviation (t60, bandwidthHz); }

/** Band-limited noise holds about B t independent values of energy in t seconds; under the decay
    an interval counts for (the integral of the envelope)^2 / (the integral of its square). */
double effectiveSeconds (double t60, double from, double to)
{
    const auto k = decayPerT / t60;
    const auto integral = [] (double rate, double a, double b) { return (std::exp (-rate * a) - std::exp (-rate * b)) / rate; };
    return std::pow (integral (k, from, to), 2.0) / integral (2.0 * k, from, to);
}

/** Relative variance of the energy before and after earlySeconds, added. */
double energyRatioVariance (double t60, double bandwidthHz, double earlySeconds)
{
    constexpr double late = 1.0e3;
    return 1.0 / (bandwidthHz * effectiveSeconds (t60, 0.0, earlySeconds)) + 1.0 / (bandwidthHz * effectiveSeconds (t60, earlySeconds, late));
}

double clarityStandardDeviationDb (double t60, double bandwidthHz, double earlySeconds)
{
    return 10.0 / ln10 * std::sqrt (energyRatioVariance (t60, bandwidthHz, earlySeconds));
}

double definitionStandardDeviation (double t60, double bandwidthHz)
{
    const auto d = definition (t60);
    return d * (1.0 - d) * std::sqrt (energyRatioVariance (t60, bandwidthHz, 0.05));
}

//==============================================================================
struct Tolerances
{
    double edt = 0.05, t20 = 0.02, t30 = 0.02; // relative
    double clarityDb = 0.3, definition = 0.02;
};

/** A figure's mean over draws, and how many draws gave it. */
struct Mean
{
    void add (double v) { sum += v; ++count; }
    double value() const { return sum / count; }

    double sum = 0.0;
    int count = 0;
};

/** A mean over draws near its expected value: within the tolerance, or three standard errors of
    a draw's standard deviation, whichever is wider. */
void expectMeanNear (const Mean& mean, double expected, double tolerated, double standardDeviation)
{
    if (mean.count > 0)
    {
        EXPECT_NEAR (mean.value(), expected, std::max (tolerated, 3.0 * standardDeviation / std::sqrt (mean.count)));
    }
}

/** ISO 3382-1's rules: a reverberation time stands where the noise lies at least 10 dB below its
    range (neededRangeDb; EDT, with 0, only warns) and its line fits; otherwise it is missing and
    says why. */
void expectRuleFollowed (const ReverberationTime& time, double neededRangeDb, const std::string& what)
{
    if (time.dynamicRangeDb < neededRangeDb)
    {
        EXPECT_FALSE (time.seconds) << what;
        EXPECT_TRUE (time.missingReason.startsWith ("dynamic range ")) << what << ": " << time.missingReason;
    }
    else if (std::abs (time.correlation) < 0.95)
    {
        EXPECT_FALSE (time.seconds) << what;
        EXPECT_TRUE (time.missingReason.startsWith ("correlation ")) << what << ": " << time.missingReason;
    }
    else
    {
        EXPECT_TRUE (time.seconds) << what << ": " << time.missingReason;
    }
}

struct KnownDecay
{
    double t60;
    double noiseDb;
};

const KnownDecay knownDecays[] = { { 0.3, noNoise }, { 0.3, -70.0 }, { 0.3, -50.0 },
                                   { 1.0, noNoise }, { 1.0, -70.0 }, { 1.0, -50.0 },
                                   { 3.0, noNoise }, { 3.0, -70.0 }, { 3.0, -50.0 } };

std::string nameOf (const KnownDecay& c) { return "T " + std::to_string (c.t60) + " s, noise " + std::to_string (c.noiseDb) + " dB"; }

TEST (RoomAcoustics, BroadbandFiguresMatchTheClosedFormsAndLowNoiseGivesEveryFigure)
{
    const Tolerances tolerance;

    for (const auto& c : knownDecays)
    {
        SCOPED_TRACE (nameOf (c));
        const auto result = analyseRoom (decayingNoise (c.t60, c.noiseDb, 1), fs, BandSet::octave);
        ASSERT_TRUE (result.acoustics) << result.error;
        const auto& room = *result.acoustics;
        const auto& b = room.broadband;

        EXPECT_NEAR (room.startSeconds, 0.01, 2.0 / fs);
        ASSERT_TRUE (b.edt.seconds);
        EXPECT_NEAR (*b.edt.seconds, c.t60, tolerance.edt * c.t60);
        ASSERT_TRUE (b.t20.seconds) << b.t20.missingReason;
        EXPECT_NEAR (*b.t20.seconds, c.t60, tolerance.t20 * c.t60);
        expectRuleFollowed (b.t30, 45.0, "T30");

        if (b.t30.seconds)
        {
            EXPECT_NEAR (*b.t30.seconds, c.t60, tolerance.t30 * c.t60);
        }

        EXPECT_NEAR (*b.c50Db.value, clarityDb (c.t60, 0.05), tolerance.clarityDb);
        EXPECT_NEAR (*b.c80Db.value, clarityDb (c.t60, 0.08), tolerance.clarityDb);
        EXPECT_NEAR (*b.d50.value, definition (c.t60), tolerance.definition);
        EXPECT_NEAR (*b.centreTimeSeconds.value, c.t60 / decayPerT, 0.02 * c.t60 / decayPerT);

        // The noise leaves every band the range of T30; only a low band's decay, which wanders in
        // some draws too much for a straight line, may withhold a figure, for that reason alone.
        if (c.noiseDb <= -70.0)
        {
            for (const auto& band : room.bands)
            {
                const auto where = " at " + band.band.name.toStdString() + " Hz";
                EXPECT_GT (band.t30.dynamicRangeDb, 45.0) << where;
                expectRuleFollowed (band.edt, 0.0, "EDT" + where);
                expectRuleFollowed (band.t20, 35.0, "T20" + where);
                expectRuleFollowed (band.t30, 45.0, "T30" + where);
            }
        }
    }
}

TEST (RoomAcoustics, OctaveBandsMatchTheClosedFormsOnAverage)
{
    constexpr int draws = 10;
    const Tolerances tolerance;
    const auto bands = bandsOf (BandSet::octave);

    for (const auto& c : knownDecays)
    {
        SCOPED_TRACE (nameOf (c));
        std::vector<Mean> edt (bands.size()), t20 (bands.size()), t30 (bands.size()), c50 (bands.size()), c80 (bands.size()), d50 (bands.size());

        for (unsigned seed = 1; seed <= draws; ++seed)
        {
            const auto result = analyseRoom (decayingNoise (c.t60, c.noiseDb, seed), fs, BandSet::octave);
            ASSERT_TRUE (result.acoustics) << result.error;

            for (size_t i = 0; i < bands.size(); ++i)
            {
                const auto& b = result.acoustics->bands[i];
                const auto where = b.band.name.toStdString() + " Hz, draw " + std::to_string (seed);
                expectRuleFollowed (b.edt, 0.0, "EDT at " + where);
                expectRuleFollowed (b.t20, 35.0, "T20 at " + where);
                expectRuleFollowed (b.t30, 45.0, "T30 at " + where);

                // The -70 dB noise leaves every band more than 45 dB of decay.
                if (c.noiseDb <= -70.0)
                {
                    EXPECT_GT (b.t30.dynamicRangeDb, 45.0) << where;
                }

                c50[i].add (*b.c50Db.value);
                c80[i].add (*b.c80Db.value);
                d50[i].add (*b.d50.value);

                if (b.edt.seconds)
                    edt[i].add (*b.edt.seconds);

                if (b.t20.seconds)
                    t20[i].add (*b.t20.seconds);

                if (b.t30.seconds)
                    t30[i].add (*b.t30.seconds);
            }
        }

        for (size_t i = 0; i < bands.size(); ++i)
        {
            SCOPED_TRACE (bands[i].name.toStdString() + " Hz");
            const auto bandwidth = bands[i].upperEdgeHz - bands[i].lowerEdgeHz;
            const auto at63Hz = i == 0;
            expectMeanNear (edt[i], c.t60, tolerance.edt * c.t60, edtStandardDeviation (c.t60, bandwidth));
            expectMeanNear (t20[i], c.t60, (at63Hz ? 0.05 : tolerance.t20) * c.t60, t20StandardDeviation (c.t60, bandwidth));
            expectMeanNear (t30[i], c.t60, (at63Hz ? 0.05 : tolerance.t30) * c.t60, t30StandardDeviation (c.t60, bandwidth));
            expectMeanNear (c50[i], clarityDb (c.t60, 0.05), tolerance.clarityDb, clarityStandardDeviationDb (c.t60, bandwidth, 0.05));
            expectMeanNear (c80[i], clarityDb (c.t60, 0.08), tolerance.clarityDb, clarityStandardDeviationDb (c.t60, bandwidth, 0.08));
            expectMeanNear (d50[i], definition (c.t60), tolerance.definition, definitionStandardDeviation (c.t60, bandwidth));
        }
    }
}

TEST (RoomAcoustics, NoiseThirtyDecibelsDownLeavesOnlyTheEarlyDecay)
{
    for (const auto t60 : { 0.3, 1.0, 3.0 })
    {
        const auto result = analyseRoom (decayingNoise (t60, -30.0, 1), fs, BandSet::octave);
        ASSERT_TRUE (result.acoustics) << result.error;
        auto all = result.acoustics->bands;
        all.push_back (result.acoustics->broadband);

        for (const auto& b : all)
        {
            SCOPED_TRACE ("T " + std::to_string (t60) + " s, " + b.band.name.toStdString());
            EXPECT_FALSE (b.t30.seconds);
            EXPECT_TRUE (b.t30.missingReason.startsWith ("dynamic range ")) << b.t30.missingReason;
            EXPECT_TRUE (b.t30.missingReason.endsWith (", T30 needs 45 dB")) << b.t30.missingReason;
            EXPECT_TRUE (! b.t20.seconds || b.t20.warning.isNotEmpty());
            expectRuleFollowed (b.edt, 0.0, "EDT");
            EXPECT_TRUE (! b.edt.seconds || b.edt.dynamicRangeDb >= 20.0 || b.edt.warning.isNotEmpty()) << b.edt.dynamicRangeDb;
        }

        EXPECT_NEAR (*result.acoustics->broadband.edt.seconds, t60, 0.05 * t60);
    }
}

// Decays that the bands cannot measure, each with the reason it gives: a direct sound with nothing
// after it (a loudspeaker measured in free field, or a sweep deconvolved with itself), whose bands
// hold only their filter's ringing; and a decay faster than the 63 Hz octave's filter resolves
// (4 / 44.5 Hz = 90 ms).
TEST (RoomAcoustics, BandsGiveNoDecayTimeTheyCannotMeasure)
{
    std::vector<float> directSoundAlone ((size_t) fs, 0.0f);
    directSoundAlone[(size_t) (0.1 * fs)] = 0.5f;

    const auto directResult = analyseRoom (directSoundAlone, fs, BandSet::octave);
    ASSERT_TRUE (directResult.acoustics) << directResult.error;

    for (const auto& b : directResult.acoustics->bands)
    {
        SCOPED_TRACE (b.band.name.toStdString());

        for (const auto* time : { &b.edt, &b.t20, &b.t30 })
        {
            EXPECT_FALSE (time->seconds);
            EXPECT_TRUE (time->missingReason.isNotEmpty());
        }

        EXPECT_FALSE (b.c50Db.value) << *b.c50Db.value;
        EXPECT_NEAR (b.d50.value.value_or (0.0), 1.0, 0.01);
    }

    const auto fastResult = analyseRoom (decayingNoise (0.05, -70.0, 1), fs, BandSet::octave);
    ASSERT_TRUE (fastResult.acoustics) << fastResult.error;
    const auto& lowest = fastResult.acoustics->bands.front();
    ASSERT_EQ (lowest.band.name, "63");

    for (const auto* time : { &lowest.edt, &lowest.t20, &lowest.t30 })
        EXPECT_FALSE (time->seconds) << *time->seconds;

    EXPECT_TRUE (lowest.edt.missingReason.contains ("shorter than the band's filter can resolve (0.090 s)")) << lowest.edt.missingReason;
}

TEST (RoomAcoustics, NoiseFreeResponsesAreTruncatedAtTheirEnd)
{
    const auto response = decayingNoise (1.0, noNoise, 1);
    const auto result = analyseRoom (response, fs, BandSet::octave);
    ASSERT_TRUE (result.acoustics) << result.error;
    const auto& room = *result.acoustics;
    const auto lengthAfterStart = (double) response.size() / fs - room.startSeconds;

    for (const auto& b : room.bands)
    {
        SCOPED_TRACE (b.band.name.toStdString());
        EXPECT_NEAR (b.truncationSeconds, lengthAfterStart, 1.0 / fs);
        EXPECT_GT (b.peakToNoiseDb, 90.0); // the decay's own level at the end: 1.5 T60 + 0.5 s
    }

    EXPECT_TRUE (room.warnings.isEmpty()) << room.warnings.joinIntoString ("\n");
}

TEST (RoomAcoustics, DecayCurveHasOnePointPerMillisecondFromZeroDecibels)
{
    const auto result = analyseRoom (decayingNoise (1.0, -70.0, 1), fs, BandSet::octave);
    ASSERT_TRUE (result.acoustics) << result.error;
    const auto& b = result.acoustics->broadband;

    EXPECT_EQ (b.decayCurveStepSeconds, 0.001);
    ASSERT_EQ (b.decayCurveDb.size(), (size_t) std::floor (b.truncationSeconds / 0.001) + 1);
    EXPECT_EQ (b.decayCurveDb.front(), 0.0f);

    // -60 dB per T60 of 1 s: -6 dB at 100 ms, within the draw's scatter.
    EXPECT_NEAR (b.decayCurveDb[100], -6.0, 0.5);

    for (size_t i = 1; i < b.decayCurveDb.size(); ++i)
        ASSERT_LE (b.decayCurveDb[i], b.decayCurveDb[i - 1] + 0.01f) << i;
}

TEST (RoomAcoustics, EveryBandCountsTheDirectSoundAsEarly)
{
    // A direct sound as strong as the decay's first 50 ms: C50 = 10 log10 (2 (e^(13.82 0.05 / T) - 1)).
    // Filtered backwards, a band's share of it rings out before the start, and still counts.
    constexpr int draws = 10;
    constexpr double t60 = 1.0;
    const auto early = t60 / decayPerT * fs * (1.0 - std::exp (-decayPerT * 0.05 / t60));
    const auto expectedC50 = 10.0 * std::log10 (2.0 * (std::exp (decayPerT * 0.05 / t60) - 1.0));
    const auto expectedD50 = 2.0 * early / (early + t60 / decayPerT * fs);
    const auto bands = bandsOf (BandSet::octave);
    std::vector<Mean> c50 (bands.size()), d50 (bands.size());

    for (unsigned seed = 1; seed <= draws; ++seed)
    {
        auto response = decayingNoise (t60, -70.0, seed);
        response[(size_t) (0.01 * fs)] += (float) std::sqrt (early);

        const auto result = analyseRoom (response, fs, BandSet::octave);
        ASSERT_TRUE (result.acoustics) << result.error;
        EXPECT_NEAR (*result.acoustics->broadband.c50Db.value, expectedC50, 0.3);
        EXPECT_NEAR (*result.acoustics->broadband.d50.value, expectedD50, 0.02);

        for (size_t i = 0; i < bands.size(); ++i)
        {
            c50[i].add (*result.acoustics->bands[i].c50Db.value);
            d50[i].add (*result.acoustics->bands[i].d50.value);
        }
    }

    for (size_t i = 0; i < bands.size(); ++i)
    {
        SCOPED_TRACE (bands[i].name.toStdString() + " Hz");
        const auto bandwidth = bands[i].upperEdgeHz - bands[i].lowerEdgeHz;
        EXPECT_NEAR (c50[i].value(), expectedC50, std::max (0.3, 3.0 * clarityStandardDeviationDb (t60, bandwidth, 0.05) / std::sqrt (draws)));
        EXPECT_NEAR (d50[i].value(), expectedD50, std::max (0.02, 3.0 * definitionStandardDeviation (t60, bandwidth) / std::sqrt (draws)));
    }
}

//==============================================================================
/** A decay of T60 = t60 after a direct sound of directEnergy, both at time zero, in the units of
    decayingNoise, whose decay holds fs / k in all: every energy figure in closed form. */
struct DecayAfterDirectSound
{
    double t60, directEnergy;

    double k() const { return decayPerT / t60; }
    double decayEnergy() const { return fs / k(); }
    double decayWithin (double seconds) const { return -decayEnergy() * std::expm1 (-k() * seconds); }
    double total() const { return directEnergy + decayEnergy(); }

    double clarityDb (double earlySeconds) const
    {
        return 10.0 * std::log10 ((directEnergy + decayWithin (earlySeconds)) / (decayEnergy() - decayWithin (earlySeconds)));
    }

    double definition (double earlySeconds) const { return (directEnergy + decayWithin (earlySeconds)) / total(); }
    double centreTimeSeconds() const { return decayEnergy() / k() / total(); }
};

/** The spread of one draw's centre time in a band of noise bandwidth B: its first moment's
    integrand varies like band-limited noise, B t independent values in t seconds. */
double centreTimeStandardDeviation (double t60, double bandwidthHz) { return 0.5 / std::sqrt (bandwidthHz * decayPerT / t60); }

/** A response measured with a 10 s exponential sweep from 20 Hz to 20 kHz by a recorder whose
    clock runs ppm fast against the player's. The sweep plays f at L ln (f / 20 Hz), L = 10 s / ln
    1000, and the fast clock records it ppm 1e-6 times that late: the response passes an all-pass
    whose group delay grows with the logarithm of frequency, to 1 ms at 20 kHz for 100 ppm, which
    spreads an impulse's frequencies over that millisecond. */
std::vector<float> drifted (const std::vector<float>& response, double ppm)
{
    constexpr double lowestHz = 20.0;
    const auto sweepRate = 10.0 / std::log (1000.0);
    const auto n = fastFftSize ((int) response.size() + (int) (0.01 * fs));
    const std::vector<double> x (response.begin(), response.end());
    RealFft fft (n);
    fft.fill (x.data(), (int) x.size());
    fft.forward();

    for (int p = 0; p < fft.numBins(); ++p)
    {
        // The phase is -2 pi times the group delay's integral over frequency.
        const auto f = fft.binAt (p) * fs / n;
        const auto phase = f > lowestHz ? -2.0 * juce::MathConstants<double>::pi * ppm * 1.0e-6 * sweepRate * (f * std::log (f / lowestHz) - f + lowestHz) : 0.0;
        fft.bins()[p] *= fft.binAt (p) == n / 2 ? std::cos (phase) : std::polar (1.0, phase);
    }

    fft.inverse();
    std::vector<float> result (response.size());

    for (size_t i = 0; i < result.size(); ++i)
        result[i] = (float) (fft.samples()[i] / n);

    return result;
}

/** The response with a click 1 ms before its largest sample, levelDb below that. */
std::vector<float> withClickBefore (std::vector<float> response, double levelDb)
{
    const auto largest = std::max_element (response.begin(), response.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    response[(size_t) (largest - response.begin()) - (size_t) (0.001 * fs)] += std::abs (*largest) * (float) std::pow (10.0, levelDb / 20.0);
    return response;
}

// A 1 s decay after a direct sound with a quarter of the energy of the decay's first 50 ms: as
// measured; under 100 ppm of clock drift, which spreads the direct sound over a millisecond, its
// lowest frequencies first, and takes 5 dB off its largest sample; with a click 1 ms before the
// direct sound; and with both. The click lies 17 dB below the largest sample of the drifted
// response, within the 20 dB that make it the broadband start, and 22 dB below the direct sound in
// every band. Each band's figures match the closed forms on average, and each draw's stay close
// to the measured response's. What may move them is physics: time zero may lie anywhere in the
// drifted direct sound's millisecond, or on the click, where a band's filter rings too long to
// tell the click from the direct sound; and in phase, the click adds up to (1 + 10^(-22.3/20))^2 - 1
// = 16% to the direct sound's energy in a band, which moves Ts by up to 1.1 ms and C50 by 0.15 dB.
// Each draw's limits add these up: 0.2 dB and 1 ms for the drift alone, 0.4 dB and 3 ms with the
// click.
TEST (RoomAcoustics, ClockDriftAndAClickBeforeTheDirectSoundMoveNoBand)
{
    constexpr int draws = 6;
    const Tolerances tolerance;
    const DecayAfterDirectSound room { 1.0, 0.25 * (fs / (decayPerT / 1.0)) * (1.0 - std::exp (-decayPerT * 0.05)) };

    const struct
    {
        const char* name;
        std::function<std::vector<float> (const std::vector<float>&)> variant;
        double timeZeroShiftSeconds; // how far time zero may move
        double c50ChangeDb, centreTimeChangeSeconds; // how far one draw's figures may move
    } cases[] = { { "as measured", [] (const std::vector<float>& r) { return r; }, 0.0, 0.0, 0.0 },
                  { "drifted", [] (const std::vector<float>& r) { return drifted (r, 100.0); }, 0.001, 0.2, 0.001 },
                  { "with a click", [] (const std::vector<float>& r) { return withClickBefore (r, -17.0 - 5.3); }, 0.001, 0.4, 0.003 },
                  { "drifted, with a click", [] (const std::vector<float>& r) { return withClickBefore (drifted (r, 100.0), -17.0); }, 0.001, 0.4, 0.003 } };

    const auto bands = bandsOf (BandSet::octave);
    std::vector<std::vector<RoomAcoustics>> results (std::size (cases));

    for (unsigned seed = 1; seed <= draws; ++seed)
    {
        auto measured = decayingNoise (room.t60, -70.0, seed);
        measured[(size_t) (0.01 * fs)] += (float) std::sqrt (room.directEnergy);

        for (size_t v = 0; v < std::size (cases); ++v)
        {
            const auto result = analyseRoom (cases[v].variant (measured), fs, BandSet::octave);
            ASSERT_TRUE (result.acoustics) << result.error;
            results[v].push_back (*result.acoustics);
        }
    }

    for (size_t v = 0; v < std::size (cases); ++v)
    {
        const auto& c = cases[v];
        SCOPED_TRACE (c.name);

        // Time zero shifted moves the 50 ms limit the other way.
        const auto shiftedLimit = [&] (auto figureAt)
        {
            return std::max (std::abs (figureAt (0.05 - c.timeZeroShiftSeconds) - figureAt (0.05)), std::abs (figureAt (0.05 + c.timeZeroShiftSeconds) - figureAt (0.05)));
        };
        const auto c50Tolerance = tolerance.clarityDb + shiftedLimit ([&] (double s) { return room.clarityDb (s); });
        const auto d50Tolerance = tolerance.definition + shiftedLimit ([&] (double s) { return room.definition (s); });
        const auto centreTimeTolerance = 0.02 * room.centreTimeSeconds() + c.timeZeroShiftSeconds;

        for (const auto& measured : results[v])
        {
            const auto& b = measured.broadband;
            EXPECT_NEAR (*b.c50Db.value, room.clarityDb (0.05), c50Tolerance);
            EXPECT_NEAR (*b.d50.value, room.definition (0.05), d50Tolerance);
            EXPECT_NEAR (*b.centreTimeSeconds.value, room.centreTimeSeconds(), centreTimeTolerance);
            EXPECT_NEAR (*b.edt.seconds, room.t60, tolerance.edt * room.t60);
            EXPECT_NEAR (*b.t20.seconds, room.t60, tolerance.t20 * room.t60);
            EXPECT_NEAR (*b.t30.seconds, room.t60, tolerance.t30 * room.t60);
        }

        for (size_t i = 0; i < bands.size(); ++i)
        {
            SCOPED_TRACE (bands[i].name.toStdString() + " Hz");
            const auto bandwidth = bands[i].upperEdgeHz - bands[i].lowerEdgeHz;
            Mean c50, d50, ts, edt, t20, t30;

            for (size_t draw = 0; draw < draws; ++draw)
            {
                const auto& b = results[v][draw].bands[i];
                const auto& asMeasured = results[0][draw].bands[i];
                c50.add (*b.c50Db.value);
                d50.add (*b.d50.value);
                ts.add (*b.centreTimeSeconds.value);
                EXPECT_NEAR (*b.c50Db.value, *asMeasured.c50Db.value, c.c50ChangeDb) << "draw " << draw;
                EXPECT_NEAR (*b.centreTimeSeconds.value, *asMeasured.centreTimeSeconds.value, c.centreTimeChangeSeconds) << "draw " << draw;

                // A reverberation time that the fit rule keeps in one and not the other lies near
                // the rule's limit in both; the others move by no more than this.
                const auto compare = [&] (const ReverberationTime& figure, const ReverberationTime& reference, Mean& mean, double relativeChange)
                {
                    if (figure.seconds && reference.seconds)
                    {
                        mean.add (*figure.seconds);
                        EXPECT_NEAR (*figure.seconds, *reference.seconds, relativeChange * *reference.seconds) << "draw " << draw;
                    }
                };

                compare (b.edt, asMeasured.edt, edt, 0.02);
                compare (b.t20, asMeasured.t20, t20, 0.01);
                compare (b.t30, asMeasured.t30, t30, 0.01);
            }

            expectMeanNear (c50, room.clarityDb (0.05), c50Tolerance, clarityStandardDeviationDb (room.t60, bandwidth, 0.05));
            expectMeanNear (d50, room.definition (0.05), d50Tolerance, definitionStandardDeviation (room.t60, bandwidth));
            expectMeanNear (ts, room.centreTimeSeconds(), centreTimeTolerance, centreTimeStandardDeviation (room.t60, bandwidth));
            expectMeanNear (edt, room.t60, tolerance.edt * room.t60, edtStandardDeviation (room.t60, bandwidth));
            expectMeanNear (t20, room.t60, tolerance.t20 * room.t60, t20StandardDeviation (room.t60, bandwidth));
            expectMeanNear (t30, room.t60, tolerance.t30 * room.t60, t30StandardDeviation (room.t60, bandwidth));
        }
    }
}

// Noisy, short and low-band responses, where the noise over the last stretch before the truncation
// point can hold less than its mean: each band's decay curve still never rises, and ends near the
// band's noise rather than at the floor of silence.
TEST (RoomAcoustics, DecayCurvesNeverRise)
{
    const struct
    {
        double t60, noiseDb, keptSeconds;
    } cases[] = { { 0.2, -20.0, 1.0 }, { 0.2, -60.0, 1.0 }, { 1.0, -20.0, 2.0 }, { 0.5, -40.0, 0.4 }, { 2.0, -60.0, 1.5 } };

    for (const auto& c : cases)
        for (const auto set : { BandSet::octave, BandSet::thirdOctave })
            for (unsigned seed = 1; seed <= 3; ++seed)
            {
                auto response = decayingNoise (c.t60, c.noiseDb, seed);
                response.resize (std::min (response.size(), (size_t) (c.keptSeconds * fs)));
                const auto result = analyseRoom (response, fs, set);
                ASSERT_TRUE (result.acoustics) << result.error;
                auto all = result.acoustics->bands;
                all.push_back (result.acoustics->broadband);

                for (const auto& b : all)
                {
                    SCOPED_TRACE ("T " + std::to_string (c.t60) + " s, noise " + std::to_string (c.noiseDb) + " dB, " + std::to_string (c.keptSeconds)
                                  + " s, draw " + std::to_string (seed) + ", " + b.band.name.toStdString());

                    for (size_t i = 1; i < b.decayCurveDb.size(); ++i)
                        ASSERT_LE (b.decayCurveDb[i], b.decayCurveDb[i - 1]) << "at " << i << " ms";

                    if (! b.decayCurveDb.empty())
                    {
                        EXPECT_GT (b.decayCurveDb.back(), -(b.peakToNoiseDb + 20.0));
                    }
                }
            }
}

// A direct sound 9.5 dB above all that follows: EDT's range, 0 to -10 dB, holds the drop at the
// start and the decay's first half decibel, through which no line fits. The rule that withholds
// such a T20 or T30 withholds that EDT; T20 and T30, whose ranges lie on the straight decay, stand.
TEST (RoomAcoustics, EveryReverberationTimeNeedsAStraightLine)
{
    const DecayAfterDirectSound room { 1.0, (std::pow (10.0, 0.95) - 1.0) * fs / (decayPerT / 1.0) };
    auto response = decayingNoise (room.t60, -70.0, 1);
    response[(size_t) (0.01 * fs)] += (float) std::sqrt (room.directEnergy);

    const auto result = analyseRoom (response, fs, BandSet::octave);
    ASSERT_TRUE (result.acoustics) << result.error;
    const auto& b = result.acoustics->broadband;

    EXPECT_FALSE (b.edt.seconds) << *b.edt.seconds;
    EXPECT_LT (std::abs (b.edt.correlation), 0.95);
    EXPECT_TRUE (b.edt.missingReason.startsWith ("correlation ")) << b.edt.missingReason;

    for (const auto* time : { &b.t20, &b.t30 })
    {
        ASSERT_TRUE (time->seconds) << time->missingReason;
        EXPECT_NEAR (*time->seconds, room.t60, 0.02 * room.t60);
    }
}

//==============================================================================
/** The energy of a decay at -60 / earlyT60 dB per second down to kneeDb, at -60 / lateT60 after. */
struct TwoSlopeDecay
{
    double earlyT60, lateT60, kneeDb;

    double kneeSeconds() const { return -kneeDb / 60.0 * earlyT60; }

    double amplitudeAt (double t) const
    {
        const auto levelDb = t < kneeSeconds() ? -60.0 * t / earlyT60 : kneeDb - 60.0 * (t - kneeSeconds()) / lateT60;
        return std::pow (10.0, levelDb / 20.0);
    }

    /** Schroeder's integral of the envelope from t on, in closed form, in dB re that from 0. */
    double decayCurveDbAt (double t) const
    {
        const auto energyFrom = [this] (double from)
        {
            const auto early = earlyT60 / decayPerT, late = lateT60 / decayPerT;
            const auto knee = kneeSeconds();
            const auto tail = std::pow (10.0, kneeDb / 10.0) * late * std::exp (-std::max (0.0, from - knee) / late);
            return from < knee ? early * (std::exp (-from / early) - std::exp (-knee / early)) + tail : tail;
        };

        return 10.0 * std::log10 (energyFrom (t) / energyFrom (0.0));
    }

    /** The reverberation time of the least-squares line through the curve from upperDb to lowerDb. */
    double reverberationTime (double upperDb, double lowerDb) const
    {
        double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;

        for (double t = 0.0;; t += 1.0 / fs)
        {
            const auto level = decayCurveDbAt (t);

            if (level > upperDb)
                continue;

            n += 1.0;
            sx += t;
            sy += level;
            sxx += t * t;
            sxy += t * level;

            if (level <= lowerDb)
                return -60.0 * (n * sxx - sx * sx) / (n * sxy - sx * sy);
        }
    }
};

TEST (RoomAcoustics, TwoSlopeDecayGivesEachFigureItsOwnRange)
{
    const TwoSlopeDecay decay { 0.3, 2.0, -20.0 };
    const auto delay = (int) (0.01 * fs);
    std::mt19937 random (1);
    std::normal_distribution<double> gauss;
    std::vector<float> response ((size_t) (delay + 3.5 * fs), 0.0f);

    for (size_t i = (size_t) delay; i < response.size(); ++i)
        response[i] = (float) (gauss (random) * decay.amplitudeAt ((double) (i - (size_t) delay) / fs));

    const auto result = analyseRoom (response, fs, BandSet::octave);
    ASSERT_TRUE (result.acoustics) << result.error;
    const auto& b = result.acoustics->broadband;

    const auto expectedEdt = decay.reverberationTime (0.0, -10.0);
    const auto expectedT20 = decay.reverberationTime (-5.0, -25.0);
    const auto expectedT30 = decay.reverberationTime (-5.0, -35.0);

    // The construction: EDT near the early slope, T30 near the late one, T20 between.
    EXPECT_LT (expectedEdt, 0.6);
    EXPECT_GT (expectedT30, 1.5);
    EXPECT_LT (expectedT20, expectedT30);

    EXPECT_NEAR (*b.edt.seconds, expectedEdt, 0.05 * expectedEdt);
    EXPECT_NEAR (*b.t20.seconds, expectedT20, 0.02 * expectedT20);
    EXPECT_NEAR (*b.t30.seconds, expectedT30, 0.02 * expectedT30);
}

//==============================================================================
TEST (RoomAcoustics, ACutResponseIsAnalysedWithAWarning)
{
    auto response = decayingNoise (1.0, noNoise, 1);
    response.resize ((size_t) (0.6 * fs)); // cut 35 dB down

    const auto result = analyseRoom (response, fs, BandSet::octave);
    ASSERT_TRUE (result.acoustics) << result.error;
    EXPECT_TRUE (result.acoustics->warnings.joinIntoString ("\n").contains ("looks cut"));
    EXPECT_TRUE (result.acoustics->broadband.edt.seconds);
    EXPECT_FALSE (result.acoustics->broadband.t30.seconds);
}

TEST (RoomAcoustics, BadResponsesFailWithAReason)
{
    auto withNaN = decayingNoise (0.3, -70.0, 1);
    withNaN[1234] = std::numeric_limits<float>::quiet_NaN();
    auto withInfinity = decayingNoise (0.3, -70.0, 1);
    withInfinity[99] = std::numeric_limits<float>::infinity();

    const struct
    {
        std::vector<float> response;
        const char* error;
    } cases[] = { { std::vector<float> ((size_t) fs, 0.0f), "The impulse response is silent: every sample is zero." },
                  { std::vector<float> ((size_t) (0.04 * fs), 0.5f), "The impulse response lasts 40.0 ms; room acoustics need at least 50 ms." },
                  { {}, "The impulse response lasts 0.0 ms; room acoustics need at least 50 ms." },
                  { withNaN, "The impulse response holds NaN samples, the first at sample 1234." },
                  { withInfinity, "The impulse response holds infinite samples, the first at sample 99." } };

    for (const auto& c : cases)
    {
        const auto result = analyseRoom (c.response, fs, BandSet::octave);
        EXPECT_FALSE (result.acoustics);
        EXPECT_EQ (result.error, c.error);
    }
}

TEST (RoomAcoustics, ReportsProgressOnTheCallingThreadUpToTheEnd)
{
    const auto caller = std::this_thread::get_id();
    std::vector<double> reported;

    analyseRoom (decayingNoise (0.3, -70.0, 1), fs, BandSet::thirdOctave, [&] (double p)
                 {
                     EXPECT_EQ (std::this_thread::get_id(), caller);
                     reported.push_back (p);
                 });

    ASSERT_FALSE (reported.empty());
    EXPECT_TRUE (std::is_sorted (reported.begin(), reported.end()));
    EXPECT_EQ (reported.back(), 1.0);
}

//==============================================================================
TEST (BandSet, NamesRoundTrip)
{
    for (const auto bands : { BandSet::octave, BandSet::thirdOctave })
        EXPECT_EQ (bandSetFromString (toString (bands)), bands);

    EXPECT_EQ (toString (BandSet::octave), "octave");
    EXPECT_EQ (toString (BandSet::thirdOctave), "third");
    EXPECT_EQ (bandSetFromString ("Third"), BandSet::thirdOctave);
    EXPECT_FALSE (bandSetFromString ("half"));
    EXPECT_FALSE (bandSetFromString (""));
}

TEST (BandsOf, HaveBaseTenMidBandFrequenciesAndNominalNames)
{
    const auto g = std::pow (10.0, 0.3);
    const struct
    {
        BandSet set;
        int bandsPerOctave;
        std::vector<const char*> names;
    } cases[] = { { BandSet::octave, 1, { "63", "125", "250", "500", "1k", "2k", "4k", "8k" } },
                  { BandSet::thirdOctave, 3, { "50", "63", "80", "100", "125", "160", "200", "250", "315", "400", "500", "630", "800",
                                               "1k", "1.25k", "1.6k", "2k", "2.5k", "3.15k", "4k", "5k", "6.3k", "8k", "10k" } } };

    for (const auto& c : cases)
    {
        const auto bands = bandsOf (c.set);
        ASSERT_EQ (bands.size(), c.names.size());
        const auto firstExponent = c.bandsPerOctave == 1 ? -4 : -13; // 63 Hz, 50 Hz

        for (size_t i = 0; i < bands.size(); ++i)
        {
            const auto& band = bands[i];
            SCOPED_TRACE (band.name.toStdString());
            const auto exact = 1000.0 * std::pow (g, (double) (firstExponent + (int) i) / c.bandsPerOctave);
            EXPECT_EQ (band.name, c.names[i]);
            EXPECT_NEAR (band.centreHz, exact, 1.0e-9 * exact);
            EXPECT_NEAR (band.lowerEdgeHz, exact * std::pow (g, -0.5 / c.bandsPerOctave), 1.0e-9 * exact);
            EXPECT_NEAR (band.upperEdgeHz, exact * std::pow (g, 0.5 / c.bandsPerOctave), 1.0e-9 * exact);
            EXPECT_NEAR (band.nominalHz, exact, 0.03 * exact);
        }
    }
}

//==============================================================================
/** IEC 61260-1:2014, Table 1: class 1 acceptance limits on relative attenuation, in dB, at the
    octave filter's normalised frequencies G^x (x >= 0; the lower side mirrors them, G^-x).
    Fractional-octave filters take the same limits at 1 + (G^(1/2b) - 1) / (G^(1/2) - 1) (G^x - 1). */
struct AttenuationLimit
{
    double octaveExponent, minimumDb, maximumDb;
};

constexpr double unlimited = std::numeric_limits<double>::infinity();
constexpr AttenuationLimit class1Limits[] = { { 0.0, -0.4, 0.4 },
                                              { 1.0 / 8.0, -0.4, 0.5 },
                                              { 1.0 / 4.0, -0.4, 0.7 },
                                              { 3.0 / 8.0, -0.4, 1.4 },
                                              { 1.0 / 2.0, 1.2, 5.3 },
                                              { 1.0, 16.6, unlimited },
                                              { 2.0, 40.5, unlimited },
                                              { 3.0, 60.0, unlimited },
                                              { 4.0, 70.0, unlimited },
                                              { 5.0, 70.0, unlimited } };

double normalisedFrequency (double octaveExponent, int bandsPerOctave)
{
    const auto g = std::pow (10.0, 0.3);
    return 1.0 + (std::pow (g, 0.5 / bandsPerOctave) - 1.0) / (std::pow (g, 0.5) - 1.0) * (std::pow (g, octaveExponent) - 1.0);
}

TEST (OctaveBandFilter, MeetsTheClass1LimitsInEveryBandUpToNyquist)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [set, bandsPerOctave] : { std::pair { BandSet::octave, 1 }, std::pair { BandSet::thirdOctave, 3 } })
            for (const auto& band : bandsOf (set))
            {
                const OctaveBandFilter filter (band.lowerEdgeHz, band.upperEdgeHz, sampleRate);
                const auto reference = filter.gainDbAt (band.centreHz);

                for (const auto& limit : class1Limits)
                    for (const auto side : { 1.0, -1.0 })
                    {
                        const auto f = band.centreHz * std::pow (normalisedFrequency (limit.octaveExponent, bandsPerOctave), side);

                        if (f >= 0.5 * sampleRate)
                            continue;

                        const auto relativeAttenuation = reference - filter.gainDbAt (f);
                        SCOPED_TRACE (band.name.toStdString() + " at " + std::to_string (sampleRate) + " Hz, f = " + std::to_string (f));
                        EXPECT_GE (relativeAttenuation, limit.minimumDb);
                        EXPECT_LE (relativeAttenuation, limit.maximumDb);
                    }
            }
}

TEST (OctaveBandFilter, MatchesSciPysBilinearButterworth)
{
    // scipy.signal.butter (4, [lower, upper], btype = "bandpass", fs = sampleRate, output = "sos")
    // and its gain from sosfreqz, for the band centred at 1000 G^(band / b) Hz, at G^(x / b)
    // times that, G = 10^0.3: the 63 Hz octave, the 10 kHz one-third octave and the 8 kHz octave.
    const struct
    {
        double sampleRate;
        int band, bandsPerOctave;
        double x, gainDb;
    } cases[] = { { 48000.0, -4, 1, -1.0, -26.125286 }, { 48000.0, -4, 1, -0.25, -0.015040 }, { 48000.0, -4, 1, 1.0, -26.125857 },
                  { 44100.0, 10, 3, -1.0, -22.540709 }, { 44100.0, 10, 3, -0.25, -0.027238 }, { 44100.0, 10, 3, 1.0, -27.703972 },
                  { 44100.0, 3, 1, -1.0, -23.902806 },  { 44100.0, 3, 1, 1.0, -39.934022 } };

    const auto g = std::pow (10.0, 0.3);

    for (const auto& c : cases)
    {
        const auto centre = 1000.0 * std::pow (g, (double) c.band / c.bandsPerOctave);
        const auto halfWidth = std::pow (g, 0.5 / c.bandsPerOctave);
        const OctaveBandFilter filter (centre / halfWidth, centre * halfWidth, c.sampleRate);
        EXPECT_NEAR (filter.gainDbAt (centre * std::pow (g, c.x / c.bandsPerOctave)), c.gainDb, 1.0e-5) << centre << " Hz, x = " << c.x;
    }
}

TEST (OctaveBandFilter, PutsItsRingingBeforeTheSound)
{
    const OctaveBandFilter filter (44.7, 89.1, fs); // the 63 Hz octave, the longest ringing
    std::vector<double> impulse ((size_t) fs, 0.0);
    const auto at = impulse.size() / 2;
    impulse[at] = 1.0;

    const auto filtered = filter.filteredBackwards (impulse);

    for (auto i = at + 1; i < filtered.size(); ++i)
        ASSERT_EQ (filtered[i], 0.0) << i;

    double before = 0.0;

    for (size_t i = 0; i <= at; ++i)
        before += filtered[i] * filtered[i];

    EXPECT_GT (before, 0.0);
}
} // namespace
