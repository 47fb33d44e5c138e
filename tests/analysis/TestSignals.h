#pragma once

// Sweeps, systems with known answers and test files for the analysis tests. Every system runs
// in double precision, so the only errors left are the measurement's own.

#include "analysis/Deconvolution.h"
#include "synthesis/SweepGenerator.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace testSignals
{
constexpr double pi = 3.14159265358979323846;

/** A short sweep, so that each test runs in milliseconds. */
inline SweepParameters shortSweep (SweepType type = SweepType::Exponential, double sampleRate = 48000.0)
{
    SweepParameters p;
    p.sweepType = type;
    p.sampleRate = sampleRate;
    p.startFrequencyHz = 50.0;
    p.endFrequencyHz = 7000.0;
    p.sweepTimeSeconds = 1.0;
    p.preSilenceSeconds = 0.1;
    p.postSilenceSeconds = 0.5;
    p.levelDbfs = -6.0;

    // A linear sweep passes its low octaves within milliseconds: a longer fade would take
    // them out of the band under test.
    if (type == SweepType::Linear)
        p.fadeInSeconds = 0.001;

    return p;
}

inline std::vector<double> toDoubles (const std::vector<float>& x) { return { x.begin(), x.end() }; }

/** A generated sweep, what it plays and its reference. */
struct Measurement
{
    explicit Measurement (const SweepParameters& p)
        : parameters (p), generated (SweepGenerator::generate (p)), reference (makeSweepReference (p, generated))
    {
    }

    std::vector<double> played() const { return toDoubles (reference.playedSweep()); }

    AnalysisOrError analyse (const std::vector<double>& recording, AnalysisOptions options = {}) const
    {
        return analyseRecording (recording, parameters.sampleRate, reference, options);
    }

    SweepParameters parameters;
    SweepGenerator::Result generated;
    SweepReference reference;
};

inline int peakIndexOf (const std::vector<float>& x)
{
    const auto byMagnitude = [] (float a, float b) { return std::abs (a) < std::abs (b); };
    return (int) (std::max_element (x.begin(), x.end(), byMagnitude) - x.begin());
}

inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

/** x delayed by d samples and scaled, as long as x: what fell off the end is lost. */
inline std::vector<double> delayed (const std::vector<double>& x, int d, double gain = 1.0)
{
    std::vector<double> y (x.size(), 0.0);

    for (size_t i = (size_t) d; i < x.size(); ++i)
        y[i] = gain * x[i - (size_t) d];

    return y;
}

/** x delayed by a fraction of samples through a Hann-windowed sinc, ideal up to 0.45 fs. */
inline std::vector<double> fractionallyDelayed (const std::vector<double>& x, double delay)
{
    constexpr int halfWidth = 64;
    std::vector<double> y (x.size(), 0.0);
    const auto centre = (int) std::floor (delay);

    for (int m = centre - halfWidth + 1; m <= centre + halfWidth; ++m)
    {
        const auto t = m - delay;
        const auto kernel = (t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t)) * (0.5 + 0.5 * std::cos (pi * t / halfWidth));

        for (size_t i = (size_t) std::max (0, m); i < x.size(); ++i)
            y[i] += kernel * x[i - (size_t) m];
    }

    return y;
}

/** The peaking equaliser of the RBJ audio-EQ cookbook. */
struct PeakingBiquad
{
    PeakingBiquad (double centreHz, double gainDb, double q, double sampleRate)
    {
        const auto A = std::pow (10.0, gainDb / 40.0);
        const auto w0 = 2.0 * pi * centreHz / sampleRate;
        const auto alpha = std::sin (w0) / (2.0 * q);
        const auto a0 = 1.0 + alpha / A;
        b[0] = (1.0 + alpha * A) / a0;
        b[1] = -2.0 * std::cos (w0) / a0;
        b[2] = (1.0 - alpha * A) / a0;
        a[1] = -2.0 * std::cos (w0) / a0;
        a[2] = (1.0 - alpha / A) / a0;
        fs = sampleRate;
    }

    std::vector<double> process (const std::vector<double>& x) const
    {
        std::vector<double> y (x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        for (size_t i = 0; i < x.size(); ++i)
        {
            y[i] = b[0] * x[i] + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = y[i];
        }

        return y;
    }

    /** H (e^jw) of the transfer function. */
    std::complex<double> responseAt (double frequencyHz) const
    {
        const auto z = std::polar (1.0, -2.0 * pi * frequencyHz / fs);
        const auto numerator = b[0] + b[1] * z + b[2] * z * z;
        const auto denominator = 1.0 + a[1] * z + a[2] * z * z;
        return numerator / denominator;
    }

    /** |H (e^jw)| in dB. */
    double magnitudeDb (double frequencyHz) const { return 20.0 * std::log10 (std::abs (responseAt (frequencyHz))); }

    double b[3] {}, a[3] {}, fs = 0.0;
};

/** y = x + c2 x^2 + c3 x^3, a memoryless system with known harmonics. */
inline std::vector<double> polynomial (const std::vector<double>& x, double c2, double c3)
{
    std::vector<double> y (x.size());

    for (size_t i = 0; i < x.size(); ++i)
        y[i] = x[i] + c2 * x[i] * x[i] + c3 * x[i] * x[i] * x[i];

    return y;
}

/** Gaussian white noise of the given RMS, the same for every run. */
inline std::vector<double> whiteNoise (size_t length, double rms, unsigned seed = 1234)
{
    std::mt19937 generator (seed);
    std::normal_distribution<double> normal (0.0, rms);
    std::vector<double> noise (length);

    for (auto& v : noise)
        v = normal (generator);

    return noise;
}

/** x as a recorder whose clock runs ppm parts per million fast would hold it: stretched by
    1 + ppm * 1e-6 with the SoX resampler, sample 0 in place. */
inline std::vector<double> onFastClock (const std::vector<double>& x, double ppm)
{
    const auto ratio = 1.0 + ppm * 1.0e-6;
    std::vector<double> y ((size_t) std::llround ((double) x.size() * ratio));
    const auto io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_HI_PREC_CLOCK);
    size_t written = 0;
    soxr_oneshot (1.0, ratio, 1, x.data(), x.size(), nullptr, y.data(), y.size(), &written, &io, &quality, nullptr);
    y.resize (written);
    return y;
}

/** before samples of padding, x, then after samples of padding. */
inline std::vector<double> padded (const std::vector<double>& x, size_t before, size_t after, const std::vector<double>& padding = {})
{
    std::vector<double> y (before + x.size() + after, 0.0);
    std::copy (x.begin(), x.end(), y.begin() + (std::ptrdiff_t) before);

    for (size_t i = 0; i < padding.size() && i < y.size(); ++i)
        y[i] += padding[i];

    return y;
}

inline std::vector<double> sum (std::vector<double> x, const std::vector<double>& y)
{
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += y[i];

    return x;
}

/** x rounded to 24-bit PCM codes, as a 24-bit file would hold it. */
inline std::vector<double> quantisedTo24Bits (std::vector<double> x)
{
    constexpr double fullScale = 8388608.0;

    for (auto& v : x)
        v = std::clamp (std::round (v * fullScale), -fullScale, fullScale - 1.0) / fullScale;

    return x;
}

/** Magnitudes of the response at the grid points within [lowHz, highHz]. */
inline std::vector<std::pair<double, double>> levelsWithin (const FrequencyResponse& response,
                                                          const std::vector<double>& levelsDb,
                                                          double lowHz,
                                                          double highHz)
{
    std::vector<std::pair<double, double>> levels;

    for (size_t i = 0; i < response.frequenciesHz.size() && i < levelsDb.size(); ++i)
        if (response.frequenciesHz[i] >= lowHz && response.frequenciesHz[i] <= highHz)
            levels.emplace_back (response.frequenciesHz[i], levelsDb[i]);

    return levels;
}

/** Writes channels as PCM through the framework's writer of the given format. Each sample is
    rounded to its code first and handed over as such, so the file holds exactly that code. */
inline bool writeAudioFile (juce::AudioFormat& format, const juce::File& file, const std::vector<std::vector<double>>& channels,
                            double sampleRate, int bitsPerSample)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    const auto options = juce::AudioFormatWriterOptions {}
                             .withSampleRate (sampleRate)
                             .withNumChannels ((int) channels.size())
                             .withBitsPerSample (bitsPerSample);
    const auto writer = format.createWriterFor (stream, options);

    if (writer == nullptr)
        return false;

    const auto fullScale = std::ldexp (1.0, bitsPerSample - 1);
    std::vector<std::vector<int>> codes;
    std::vector<const int*> pointers;

    for (const auto& channel : channels)
    {
        auto& c = codes.emplace_back();

        for (const auto v : channel)
            c.push_back ((int) std::clamp (std::round (v * fullScale), -fullScale, fullScale - 1.0) * (1 << (32 - bitsPerSample)));
    }

    for (const auto& c : codes)
        pointers.push_back (c.data());

    pointers.push_back (nullptr);
    return writer->write (pointers.data(), (int) channels.front().size());
}

inline bool writeWav (const juce::File& file, const std::vector<std::vector<double>>& channels, double sampleRate, int bitsPerSample = 24)
{
    juce::WavAudioFormat wav;
    return writeAudioFile (wav, file, channels, sampleRate, bitsPerSample);
}
} // namespace testSignals
