#pragma once

#include "TakeRecorder.h"
#include "analysis/Deconvolution.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

/** What to play where, what to record, and how often. Channels count from 0, in the device's
    own numbering. */
struct MeasurementSettings
{
    static constexpr int maximumTakes = 16;

    std::vector<int> outputChannels { 0 }; // each plays the sweep
    std::vector<int> inputChannels { 0 };  // each recorded and analysed on its own
    std::optional<int> loopbackChannel;    // output and input of this number wired together
    int takes = 1;                         // played back to back (the tail is the gap) and averaged
    AnalysisOptions analysis;

    /** Messages of every rule broken; empty when the settings can be used. */
    juce::StringArray validate() const;
};

/** Where time zero of the impulse responses comes from. */
enum class TimeReference
{
    loopback,        // the peak of the loopback channel's own response
    reportedLatency  // the input and output latencies the device reports
};

/** "loopback" or "reported latency". */
juce::String toString (TimeReference reference);

struct ChannelMeasurement
{
    int inputChannel = 0;
    std::vector<double> takePeaksDbfs;    // the input's peak level in each take
    std::vector<double> averagedRecording; // starting at the played buffer's first sample
    ImpulseResponseAnalysis analysis;
};

struct MeasurementResult
{
    enum class Outcome { measured, failed, cancelled };

    Outcome outcome = Outcome::failed;
    juce::String error; // why it failed; empty otherwise
    TimeReference timeReference = TimeReference::reportedLatency;
    int timeZeroShiftSamples = 0; // how far the recordings were moved to put time zero in place
    int takes = 0;
    std::vector<ChannelMeasurement> channels; // one per input channel, in the settings' order
    juce::StringArray warnings;

    bool succeeded() const { return outcome == Outcome::measured; }
};

/** How far a measurement has come, reported on the thread that runs it. */
struct MeasurementProgress
{
    int take = 0;           // counted from 1 while recording; 0 once analysing
    int takes = 0;
    double fraction = 0.0;  // of the whole measurement, 0 to 1
};

/** One measurement in one step: plays the sweep on a full-duplex device that runs at the
    sweep's own sample rate, records the answer sample-aligned, takes after take, averages
    them and analyses the result. run() blocks its thread; cancel() and inputPeak() may be
    called from any other. Every take must be clean: a dropout, an irregular block, a stopped
    device, clipping or silence ends the measurement with a message and keeps nothing. */
class Measurement
{
public:
    Measurement (juce::AudioDeviceManager& deviceManager, SweepReference sweepReference, MeasurementSettings measurementSettings);

    MeasurementResult run (const std::function<void (MeasurementProgress)>& progress = {});

    /** Ends run() as soon as it notices, with the outcome cancelled. */
    void cancel() { cancelled.store (true); }

    /** The highest peak of the recorded inputs (linear, 1 = full scale) since the last call:
        for a meter. */
    float inputPeak() { return meterPeak.exchange (0.0f, std::memory_order_relaxed); }

private:
    using ProgressReport = std::function<void (MeasurementProgress)>;

    /** Runs the takes; the error that made them invalid, nothing when they all finished or
        were cancelled. */
    std::optional<juce::String> play (TakeRecorder& recorder, const ProgressReport& progress);
    MeasurementResult analyse (std::vector<std::vector<double>> averages, int latency, const ProgressReport& progress);

    juce::AudioDeviceManager& manager;
    const SweepReference reference;
    const MeasurementSettings settings;
    const std::vector<float> sweep;
    std::atomic<bool> cancelled { false };
    std::atomic<float> meterPeak { 0.0f };
};

/** The error for a device that does not run at the sweep's sample rate, naming the rates it
    offers; empty when it does. Measurements never resample. */
juce::String checkSampleRate (juce::AudioIODevice& device, double sampleRate);
