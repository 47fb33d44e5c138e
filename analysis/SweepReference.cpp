#include "SweepReference.h"
#include "Fft.h"
#include "Recording.h"

#include "synthesis/HugePages.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// Enough of the inverse filter to find its alignment with the sweep unambiguously, little
// enough to try every candidate quickly.
constexpr int alignmentStretch = 1 << 16;

// More candidate starts than quantised fades can explain: the files are no pair.
constexpr int mostCandidateStarts = 4096;

// A sweep made elsewhere covers the band where its spectrum, levelled by its law's slope (an
// exponential sweep's power falls as 1 / f), stays within this much of its median level: at the
// faded ends and beyond, a division by its spectrum would lift the noise by more than that.
constexpr double bandEdgeDb = 10.0;
constexpr double spectrumCellsPerOctave = 24.0;

// A spectrum level over less than this share of the octaves that the zero crossings sweep
// through is no sweep's: its band is asked for rather than guessed.
constexpr double smallestLevelShare = 0.5;

// A sweep's half-periods follow its law to within a few percent (a few samples' rounding near
// the Nyquist frequency); noise or music scatters them around it by far more.
constexpr double largestRelativeScatter = 0.25;

// The instantaneous frequency is fitted over the middle of the sweep only: a quantised fade
// rounds the quietest samples at either end to zero, which hides their crossings.
constexpr double fittedFraction = 0.8;

template <typename Sample>
std::vector<float> toFloats (const Sample* x, int count)
{
    auto floats = vectorOnHugePages<float> ((size_t) count);
    floats.assign (x, x + count);
    return floats;
}

std::vector<float> samplesOf (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    return toFloats (buffer.getReadPointer (0) + start, count);
}

SweepReferenceOrError referenceFailure (juce::String message) { return { {}, std::move (message) }; }

/** Fractional sample positions where the signal changes sign. */
std::vector<double> zeroCrossings (const double* x, int length)
{
    std::vector<double> crossings;

    for (int i = 0; i + 1 < length; ++i)
        if ((x[i] < 0.0 && x[i + 1] > 0.0) || (x[i] > 0.0 && x[i + 1] < 0.0))
            crossings.push_back (i + x[i] / (x[i] - x[i + 1]));

    return crossings;
}

/** The straight line through the points by least squares, evaluated at x; and how far the
    points lie from it (RMS). */
struct StraightLine
{
    double slope = 0.0, intercept = 0.0, residual = 0.0;

    double at (double x) const { return intercept + slope * x; }
};

StraightLine fitStraightLine (const std::vector<double>& xs, const std::vector<double>& ys)
{
    const auto n = (double) xs.size();
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;

    for (size_t i = 0; i < xs.size(); ++i)
    {
        sx += xs[i];
        sy += ys[i];
        sxx += xs[i] * xs[i];
        sxy += xs[i] * ys[i];
    }

    StraightLine fit;
    fit.slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    fit.intercept = (sy - fit.slope * sx) / n;

    for (size_t i = 0; i < xs.size(); ++i)
        fit.residual += juce::square (ys[i] - fit.at (xs[i]));

    fit.residual = std::sqrt (fit.residual / n);
    return fit;
}

/** The law of the sweep, from its instantaneous frequencies at its first and last active
    sample. Each half-period between zero crossings gives the frequency at its middle; either law then
    draws a straight line through them, the linear law through the frequencies and the
    exponential law through their logarithms, and the law that fits closer (by relative
    error) places the band's edges, where fades leave too few crossings to read them off. */
std::optional<SweepLaw> estimateLaw (const double* active, int length, double sampleRate)
{
    const auto crossings = zeroCrossings (active, length);
    const auto margin = 0.5 * (1.0 - fittedFraction) * length;
    std::vector<double> times, frequencies, logFrequencies;

    for (size_t i = 0; i + 1 < crossings.size(); ++i)
    {
        const auto middle = 0.5 * (crossings[i] + crossings[i + 1]);

        if (middle >= margin && middle <= length - margin)
        {
            times.push_back (middle);
            frequencies.push_back (0.5 * sampleRate / (crossings[i + 1] - crossings[i]));
            logFrequencies.push_back (std::log (frequencies.back()));
        }
    }

    if (times.size() < 3)
        return {};

    const auto linear = fitStraightLine (times, frequencies);
    const auto exponential = fitStraightLine (times, logFrequencies);
    const auto meanFrequency = std::accumulate (frequencies.begin(), frequencies.end(), 0.0) / (double) frequencies.size();
    const auto isExponential = exponential.residual < linear.residual / meanFrequency;

    if (std::min (exponential.residual, linear.residual / meanFrequency) > largestRelativeScatter)
        return {};
    const auto frequencyAt = [&] (double t) { return isExponential ? std::exp (exponential.at (t)) : linear.at (t); };

    // From one period over the whole sweep to the Nyquist frequency.
    const auto lowest = sampleRate / length, nyquist = 0.5 * sampleRate;
    const auto start = std::clamp (frequencyAt (0.0), lowest, nyquist);
    const auto end = std::clamp (frequencyAt (length - 1.0), lowest, nyquist);
    return SweepLaw { isExponential ? SweepType::Exponential : SweepType::Linear, std::min (start, end), std::max (start, end), length / sampleRate };
}

/** Mean power of the bins within a cell of 1/24 octave around each frequency, times f for an
    exponential sweep: flat across a sweep's band. */
class LevelledSpectrum
{
public:
    LevelledSpectrum (const double* active, int length, double sampleRate, SweepType type)
        : transform (fastFftSize (length)), binHz (sampleRate / transform.size()), exponential (type == SweepType::Exponential)
    {
        transform.fill (active, length);
        transform.forward();
        cumulative.assign ((size_t) transform.numBins() + 1, 0.0);
        transform.visitBins ([this] (int k, std::complex<double> bin) { cumulative[(size_t) k + 1] = std::norm (bin); });
        std::partial_sum (cumulative.begin(), cumulative.end(), cumulative.begin());
    }

    double levelAt (double frequencyHz) const
    {
        const auto halfCell = std::exp2 (0.5 / spectrumCellsPerOctave);
        const auto first = std::clamp ((int) std::floor (frequencyHz / halfCell / binHz), 0, transform.numBins() - 1);
        const auto end = std::clamp ((int) std::ceil (frequencyHz * halfCell / binHz), first + 1, transform.numBins());
        const auto meanPower = (cumulative[(size_t) end] - cumulative[(size_t) first]) / (end - first);
        return exponential ? meanPower * frequencyHz : meanPower;
    }

private:
    RealFft transform;
    double binHz;
    bool exponential;
    std::vector<double> cumulative;
};

/** The band a sweep of that law brings its energy to: from the middle of the band its zero
    crossings sweep through, out to where its levelled spectrum falls bandEdgeDb below its
    median there. Empty when that covers less than smallestLevelShare of those octaves. */
std::optional<FrequencyBand> bandFromSpectrum (const double* active, int length, double sampleRate, const SweepLaw& timing)
{
    const LevelledSpectrum spectrum (active, length, sampleRate, timing.type);
    const auto step = std::exp2 (1.0 / spectrumCellsPerOctave);
    const auto lowest = sampleRate / length, highest = 0.5 * sampleRate / step;
    const auto centre = std::sqrt (timing.startFrequencyHz * timing.endFrequencyHz);

    std::vector<double> levels;

    for (auto f = timing.startFrequencyHz; f <= timing.endFrequencyHz; f *= step)
        levels.push_back (spectrum.levelAt (f));

    if (levels.empty())
        return {};

    std::nth_element (levels.begin(), levels.begin() + (std::ptrdiff_t) levels.size() / 2, levels.end());
    const auto floor = levels[levels.size() / 2] * std::pow (10.0, -bandEdgeDb / 10.0);
    const auto isLevel = [&] (double f) { return spectrum.levelAt (f) >= floor; };

    if (! isLevel (centre))
        return {};

    auto low = centre, high = centre;

    while (low / step >= lowest && isLevel (low / step))
        low /= step;

    while (high * step <= highest && isLevel (high * step))
        high *= step;

    if (std::log (high / low) < smallestLevelShare * std::log (timing.endFrequencyHz / timing.startFrequencyHz))
        return {};

    return FrequencyBand { low, high };
}

/** How well the inverse filter, time-reversed, matches the sweep when the active sweep starts at a. */
double alignmentScore (const std::vector<double>& sweep, const std::vector<double>& inverse, int a)
{
    const auto n = (int) inverse.size();
    const auto first = std::max (0, n / 2 - alignmentStretch / 2);
    const auto end = std::min (n, first + alignmentStretch);
    double sum = 0.0;

    for (int k = first; k < end; ++k)
        sum += inverse[(size_t) k] * sweep[(size_t) (a + n - 1 - k)];

    return sum;
}

/** The first active sample. The phase laws start at exactly 0, so it lies at or before the
    first non-zero sample, and the last active sample at or after the last non-zero one; a
    quantised fade can hide a few samples at either end, so among the starts both bounds allow,
    the one that aligns the inverse filter with the sweep best wins. */
std::optional<int> findActiveStart (const std::vector<double>& sweep, const std::vector<double>& inverse)
{
    const auto nonZero = [] (double v) { return v != 0.0; };
    const auto firstNonZero = (int) (std::find_if (sweep.begin(), sweep.end(), nonZero) - sweep.begin());
    const auto lastNonZero = (int) (sweep.rend() - std::find_if (sweep.rbegin(), sweep.rend(), nonZero)) - 1;
    const auto n = (int) inverse.size();

    const auto earliest = std::max (0, lastNonZero - n + 1);
    const auto latest = std::min (firstNonZero, (int) sweep.size() - n);

    if (firstNonZero == (int) sweep.size() || latest < earliest || latest - earliest > mostCandidateStarts)
        return {};

    auto best = earliest;
    auto bestScore = alignmentScore (sweep, inverse, best);

    for (int a = earliest + 1; a <= latest; ++a)
    {
        const auto score = alignmentScore (sweep, inverse, a);

        if (score > bestScore)
        {
            best = a;
            bestScore = score;
        }
    }

    return best;
}

bool isUsable (const SweepLaw& law)
{
    return law.startFrequencyHz > 0.0 && law.endFrequencyHz > law.startFrequencyHz && law.activeSeconds > 0.0;
}
} // namespace

double SweepLaw::rateConstantSeconds() const
{
    return activeSeconds / std::log (endFrequencyHz / startFrequencyHz);
}

double SweepLaw::secondsAt (double frequencyHz) const
{
    if (type == SweepType::Exponential)
        return rateConstantSeconds() * std::log (frequencyHz / startFrequencyHz);

    return activeSeconds * (frequencyHz - startFrequencyHz) / (endFrequencyHz - startFrequencyHz);
}

double SweepLaw::frequencyAt (double seconds) const
{
    const auto t = std::clamp (seconds, 0.0, activeSeconds);

    if (type == SweepType::Exponential)
        return startFrequencyHz * std::exp (t / rateConstantSeconds());

    return startFrequencyHz + (endFrequencyHz - startFrequencyHz) * t / activeSeconds;
}

std::vector<float> SweepReference::playedSweep() const
{
    std::vector<float> played ((size_t) playedLength, 0.0f);
    std::copy (activeSweep.begin(), activeSweep.end(), played.begin() + activeStart);
    return played;
}

SweepReference makeSweepReference (const SweepParameters& parameters, const SweepGenerator::Result& generated)
{
    SweepReference reference;
    reference.sampleRate = parameters.sampleRate;
    reference.activeSweep = samplesOf (generated.sweep, generated.activeStart, generated.activeLength);
    reference.inverseFilter = samplesOf (generated.inverse, 0, generated.activeLength);
    reference.activeStart = generated.activeStart;
    reference.activeLength = generated.activeLength;
    reference.playedLength = generated.sweep.getNumSamples();
    reference.law = SweepLaw { parameters.sweepType, parameters.startFrequencyHz, parameters.endFrequencyHz, parameters.sweepTimeSeconds };
    reference.timing = *reference.law;
    reference.band = { parameters.startFrequencyHz, parameters.endFrequencyHz };
    return reference;
}

SweepReferenceOrError makeSweepReference (std::vector<double> playedSweep,
                                          std::vector<double> inverseFilter,
                                          double sampleRate,
                                          std::optional<SweepLaw> law)
{
    if (sampleRate <= 0.0)
        return referenceFailure ("The sweep's sample rate must be above 0 Hz.");

    if (inverseFilter.empty() || inverseFilter.size() > playedSweep.size())
        return referenceFailure ("The inverse filter (" + juce::String (inverseFilter.size()) + " samples) must be non-empty and no longer than the sweep ("
                        + juce::String (playedSweep.size()) + " samples).");

    if (law && ! isUsable (*law))
        return referenceFailure ("The sweep's law needs 0 < start frequency < end frequency and a sweep time above 0.");

    const auto activeStart = findActiveStart (playedSweep, inverseFilter);

    if (! activeStart)
        return referenceFailure ("The inverse filter (" + juce::String (inverseFilter.size())
                        + " samples) does not fit the sweep: the sweep is silent, or its signal does not span the inverse filter's length.");

    SweepReference reference;
    reference.sampleRate = sampleRate;
    reference.activeStart = *activeStart;
    reference.activeLength = (int) inverseFilter.size();
    reference.law = law;

    if (law)
    {
        reference.timing = *law;
        reference.band = { law->startFrequencyHz, law->endFrequencyHz };
    }
    else
    {
        const auto estimated = estimateLaw (playedSweep.data() + *activeStart, reference.activeLength, sampleRate);

        if (! estimated)
            return referenceFailure ("The sweep's zero crossings follow neither an exponential nor a linear law: it is no sweep, or too short "
                                     "to tell which frequencies it covers. Give its start and end frequencies.");

        const auto band = bandFromSpectrum (playedSweep.data() + *activeStart, reference.activeLength, sampleRate, *estimated);

        if (! band)
            return referenceFailure ("The sweep's spectrum shows no clear band: its level does not stay even over the frequencies it sweeps "
                                     "through, as a sweep's does. Give its start and end frequencies.");

        reference.timing = *estimated;
        reference.band = *band;
    }

    reference.activeSweep = toFloats (playedSweep.data() + *activeStart, reference.activeLength);
    reference.inverseFilter = toFloats (inverseFilter.data(), reference.activeLength);
    reference.playedLength = (int) playedSweep.size();
    return { std::move (reference), {} };
}

SweepReferenceOrError loadSweepReference (const juce::File& sweepFile, const juce::File& inverseFile, std::optional<SweepLaw> law)
{
    auto sweep = readRecording (sweepFile);

    if (! sweep.recording)
        return referenceFailure (sweep.error);

    auto inverse = readRecording (inverseFile);

    if (! inverse.recording)
        return referenceFailure (inverse.error);

    const auto rate = sweep.recording->sampleRate;

    if (inverse.recording->sampleRate != rate)
        return referenceFailure ("The sweep (" + juce::String (rate) + " Hz) and the inverse filter (" + juce::String (inverse.recording->sampleRate)
                        + " Hz) have different sample rates.");

    return makeSweepReference (std::move (sweep.recording->channels.front()),
                               std::move (inverse.recording->channels.front()),
                               rate,
                               law);
}
