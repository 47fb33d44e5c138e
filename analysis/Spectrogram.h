#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

struct SpectrogramOptions
{
    static constexpr int mostFrames = 10000;

    double windowSeconds = 0.02;        // of each frame's Hann window
    std::optional<double> stepSeconds;  // between frames, at least a sample; default: an eighth of the
                                        // window, or more where the response would take over 2000 frames
};

/** How the spectrum of an impulse response changes over time: the spectra of Hann-windowed
    frames, zero-padded to at least twice the window. */
struct Spectrogram
{
    double windowSeconds = 0.0;
    double stepSeconds = 0.0;
    double binWidthHz = 0.0;
    int numBins = 0;                        // bin k lies at k * binWidthHz
    std::vector<double> frameTimesSeconds;  // the centre of each frame, relative to time zero
    std::vector<float> levelsDb;            // frame after frame, numBins each, in dB re 1 (a unit
                                            // impulse at a window's centre reads 0 dB)
    double lowestValidFrequencyHz = 0.0;    // 1 / the window's length

    int numFrames() const { return (int) frameTimesSeconds.size(); }
    float levelDb (int frame, int bin) const { return levelsDb[(size_t) frame * (size_t) numBins + (size_t) bin]; }
};

struct SpectrogramOrError
{
    std::optional<Spectrogram> spectrogram;
    juce::String error; // empty when spectrogram is set
};

/** The spectrogram of an impulse response whose time zero lies at timeZeroIndex, one frame
    centred on every step from its first sample to its last. Fails with a message for a window
    shorter than four samples or longer than the response, a step shorter than a sample or one
    that makes more than mostFrames frames, an empty response, NaN or infinite samples. Never
    throws: running out of memory becomes an error. */
SpectrogramOrError spectrogramOf (const std::vector<float>& impulseResponse,
                                  int timeZeroIndex,
                                  double sampleRate,
                                  const SpectrogramOptions& options = {});
