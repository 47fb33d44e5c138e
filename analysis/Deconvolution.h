#pragma once

#include "Calibration.h"
#include "ClockDrift.h"
#include "Figures.h"
#include "FrequencyResponse.h"
#include "HarmonicDistortion.h"
#include "Recording.h"
#include "SweepReference.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

enum class DeconvolutionMethod
{
    division,     // recording spectrum over the played sweep's spectrum, regularised outside the band
    inverseFilter // convolution with the pair's inverse filter
};

/** "division" or "inverse-filter". */
juce::String toString (DeconvolutionMethod method);

/** The method named "division" or "inverse-filter" (case-insensitive); empty for any other name. */
std::optional<DeconvolutionMethod> deconvolutionMethodFromString (const juce::String& name);

/** Called with the fraction done, from 0 to 1, on the calling thread. */
using ProgressCallback = std::function<void (double progress)>;

/** A run of lags of an impulse response: count samples, the first firstLag samples from time
    zero (negative: before it). */
struct LagRange
{
    int firstLag = 0;
    int count = 0;
};

/** The impulse response h of the system that turned the played sweep into the recording, by
    linear deconvolution, in the system's own gain: element i holds h (lags.firstLag + i), where
    h (0) is time zero (the first active sample of the sweep) and h (d) the peak of a system that
    delays by d samples. Lags for which the recording holds no samples are zero. The recording
    must have the reference's sample rate. Both the recording and the reference stay unchanged.
    The transforms run in place in one buffer as long as the convolution, on every core; the
    filter's spectrum is made a share at a time beside it. Throws std::bad_alloc when memory
    runs out. */
std::vector<double> deconvolve (const std::vector<double>& recording,
                                const SweepReference& reference,
                                DeconvolutionMethod method,
                                LagRange lags,
                                const ProgressCallback& progress = {});

/** The samples a recording's vector has room for, reserved but untouched, so that its
    deconvolution by any sweep no longer than the recording runs in the recording's own memory;
    just its length where that would need a transform too large to make. */
juce::int64 deconvolutionRoomFor (juce::int64 recordingLength);

/** Picks the lags to keep once the whole deconvolution is known: called with every lag of it,
    h (all.firstLag + i) at whole[i], before anything is copied out. */
using LagChoice = std::function<LagRange (const double* whole, LagRange all)>;

/** The same, for lags chosen from the whole result: searching it costs no second copy. */
std::vector<double> deconvolve (const std::vector<double>& recording,
                                const SweepReference& reference,
                                DeconvolutionMethod method,
                                const LagChoice& chooseLags,
                                const ProgressCallback& progress = {});

/** The same, but gives the recording's memory back to the system as the transform takes the
    samples in, so that they never lie in memory twice: the recording's samples are lost, its
    size unchanged. Where the recording's vector has room reserved past its samples for the
    whole transform (see deconvolutionRoomFor), the transform runs in that memory instead, which
    spares copying the samples and clearing as much fresh memory: the vector then grows while
    the transform works, chooseLags included, and shrinks back after. */
std::vector<double> deconvolveReleasing (std::vector<double>& recording,
                                         const SweepReference& reference,
                                         DeconvolutionMethod method,
                                         const LagChoice& chooseLags,
                                         const ProgressCallback& progress = {});

struct AnalysisOptions
{
    DeconvolutionMethod method = DeconvolutionMethod::division;
    double preRollSeconds = 0.01;          // how much of the impulse response is kept before time zero
    std::optional<double> lengthSeconds;   // after time zero; default: the recorded tail, at most the played
                                           // tail, at least 0.1 s where the recording holds that much
    int harmonics = 5;                     // highest harmonic order separated (exponential law)
    int smoothingFraction = 6;             // 1/N octave for FrequencyResponse::smoothedMagnitudeDb
    double clipLevel = 1.0;                // see Recording::clipLevel()
    DriftSetting drift;                    // the recorder's clock against the player's
    std::optional<int> loopbackChannel;    // counted from 1, as in the file: an output wired straight to
                                           // this input, whose response gives time zero and the clock
    std::vector<ResponseCorrection> corrections; // the measuring chain's own response, taken out of every
                                                 // response and figure (never out of the loopback's)
};

struct ImpulseResponseAnalysis
{
    double sampleRate = 0.0;
    std::vector<float> impulseResponse;                  // pre-roll, then the linear response
    int timeZeroIndex = 0;                               // index of time zero in impulseResponse
    std::vector<std::vector<float>> harmonicResponses;   // H2, H3, ..., each in its own window, which
                                                         // reaches half-way (in log time) to its neighbours
    std::vector<int> harmonicTimeZeroIndices;            // where each harmonic's own time zero lies in it,
                                                         // exactly: the fraction of a sample is compensated
    Figures figures;
    FrequencyResponse response;                          // of the linear response, from before time zero
                                                         // (two periods of the band's lowest frequency,
                                                         // at most half-way to H2) to its end, under
                                                         // half-Hann edges
    HarmonicDistortion distortion;
    FrequencyBand validBand;                             // the band whose figures the recording supports: the
                                                         // sweep's, less what a cut recording lost; the response
                                                         // and the distortion hold no figures outside it
    juce::StringArray warnings;                          // the result may be wrong: clipping, a cut response, ...
    juce::StringArray notes;                             // what was left out, and why
};

struct AnalysisOrError
{
    std::optional<ImpulseResponseAnalysis> analysis;
    juce::String error; // empty when analysis is set
};

/** Deconvolves one channel of a recording and measures the result. The sweep may lie anywhere
    in the recording: its response is the strongest peak among every lag. A clock drift between
    the devices is measured and, unless options say otherwise, corrected by resampling the
    recording where it would change the response. Fails with a message for a sample rate that
    differs from the sweep's, NaN or infinite samples, a recording without signal and one that
    holds no response to the sweep. Never throws: running out of memory becomes an error.
    options.loopbackChannel is for the overload below. */
AnalysisOrError analyseRecording (const std::vector<double>& recording,
                                  double recordingSampleRate,
                                  const SweepReference& reference,
                                  const AnalysisOptions& options,
                                  const ProgressCallback& progress = {});

/** Time zero and the clock from a loopback channel: an output wired straight back to an input,
    whose response is a pulse free of any room. */
struct LoopbackTiming
{
    int delaySamples = 0;            // the lag of its response's peak, on the player's clock: time zero
    std::optional<ClockDrift> drift; // the recorder's clock against the player's
};

struct LoopbackTimingOrError
{
    std::optional<LoopbackTiming> timing;
    juce::String error; // empty when timing is set
};

/** The loopback channel's timing. Fails like analyseRecording for a channel that holds no
    response to the sweep. drift says whether the delay is taken on the corrected clock. */
LoopbackTimingOrError measureLoopback (const std::vector<double>& loopback,
                                       const SweepReference& reference,
                                       DeconvolutionMethod method,
                                       const DriftSetting& drift = {});

/** The same for channel channelIndex (counted from 0 in recording.channels), with the clip level
    taken from the file's sample format. With options.loopbackChannel, which recording must hold,
    time zero lies at the peak of that channel's response, and its clock drift, unless options
    give one or turn the correction off, is the one corrected. */
AnalysisOrError analyseRecording (const Recording& recording,
                                  int channelIndex,
                                  const SweepReference& reference,
                                  AnalysisOptions options,
                                  const ProgressCallback& progress = {});

/** The same for a channel that the caller gives up: its memory goes back to the system as the
    deconvolution takes its samples in, so that they never lie in memory twice: they are lost,
    the channel's size unchanged. readAgain gives them back where a clock drift asks for a
    second deconvolution on the player's clock. */
AnalysisOrError analyseReleasingChannel (Recording& recording,
                                         int channelIndex,
                                         const SweepReference& reference,
                                         AnalysisOptions options,
                                         const std::function<std::vector<double>()>& readAgain,
                                         const ProgressCallback& progress = {});
