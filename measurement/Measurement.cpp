#include "Measurement.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every sample at or beyond full scale counts as clipped, as Recording::clipLevel() has it.
constexpr float fullScale = 1.0f;

// Below this peak an input is taken for unconnected: no sweep came back.
constexpr double silenceDbfs = -90.0;

// The share of the progress bar that the takes fill; the analysis fills the rest.
constexpr double recordingShare = 0.8;

// How often run() looks at the recorder, and how long a device may stay silent before it
// counts as stopped: well beyond any block a sound card delivers.
constexpr int pollMilliseconds = 10;
constexpr double longestSilenceSeconds = 2.0;

// JACK tells of xruns through a notification thread of its own, which may lag behind the
// audio: the device plays silence this long after the last sample, so that an xrun in the
// takes is still heard of.
constexpr int lateXrunMilliseconds = 250;

// Silence played before the takes, while the device settles (see TakeRecorder).
constexpr double leadInSeconds = 0.5;

using Outcome = MeasurementResult::Outcome;

MeasurementResult withOutcome (Outcome outcome, juce::String error = {})
{
    MeasurementResult result;
    result.outcome = outcome;
    result.error = std::move (error);
    return result;
}

MeasurementResult failure (juce::String message) { return withOutcome (Outcome::failed, std::move (message)); }
MeasurementResult cancellation() { return withOutcome (Outcome::cancelled); }

double toDb (double level) { return 20.0 * std::log10 (std::max (level, 1.0e-30)); }
juce::String inputName (int channel) { return "Input " + juce::String (channel + 1); }
juce::String ofTakes (int take, int takes) { return "take " + juce::String (take + 1) + " of " + juce::String (takes); }

/** What can be done about lost samples: JACK clients take the server's period as it is, so
    there the larger buffer comes from the server. */
juce::String xrunAdvice (const juce::String& deviceTypeName)
{
    if (deviceTypeName == "JACK")
        return "close other programs or restart the JACK server with a larger period (frames per period)";

    return "close other programs or choose a larger buffer size";
}

juce::String faultMessage (RecorderFault fault, const juce::String& deviceTypeName)
{
    switch (fault)
    {
        case RecorderFault::xrun:           return "the device lost samples (an xrun): " + xrunAdvice (deviceTypeName);
        case RecorderFault::irregularBlock: return "the device delivered a block of another size than it announced";
        case RecorderFault::missingChannel: return "the device delivered no samples for one of the recorded inputs";
        case RecorderFault::stopped:        return "the device stopped before the take ended";
        case RecorderFault::none:           break;
    }

    return {};
}

/** How many dB the signal went beyond full scale: the true peak where the device delivers
    it (floating-point samples beyond full scale), otherwise estimated from the share of
    clipped samples, as a sine of amplitude A clipped at 1 spends 1 - (2 / pi) asin (1 / A)
    of its time there. */
double overloadDb (double peak, double clippedShare)
{
    const auto share = juce::jlimit (0.0, 0.99, clippedShare);
    const auto sineAmplitude = 1.0 / std::sin (juce::MathConstants<double>::halfPi * (1.0 - share));
    return toDb (std::max (peak, sineAmplitude));
}

/** One input's samples of one take: the played buffer plus the latency, from the take's start. */
struct TakeWindow
{
    int sweepLength = 0;
    int length = 0;

    const float* start (const std::vector<float>& recording, int take) const { return recording.data() + (size_t) take * (size_t) sweepLength; }
};

double peakOf (const float* samples, int count)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, count);
    return (double) std::max (-range.getStart(), range.getEnd());
}

/** The error of a take that clipped or heard nothing, empty when its level is fine. */
juce::String checkLevel (const float* samples, double peak, const TakeWindow& window, int activeLength, const juce::String& name, const juce::String& take)
{
    if (peak >= fullScale)
    {
        const auto clipped = std::count_if (samples, samples + window.length, [] (float s) { return std::abs (s) >= fullScale; });
        const auto turnDown = std::max (1, (int) std::ceil (overloadDb (peak, (double) clipped / activeLength)));
        return name + " clipped in " + take + ": turn the input down by at least " + juce::String (turnDown) + " dB.";
    }

    if (toDb (peak) < silenceDbfs)
        return name + " received no signal in " + take + " (its peak stayed below " + juce::String (silenceDbfs, 0)
             + " dBFS): check that it is connected and that the output reaches it.";

    return {};
}

std::vector<double> averageOfTakes (const std::vector<float>& recording, const TakeWindow& window, int takes)
{
    std::vector<double> sum ((size_t) window.length, 0.0);

    for (int take = 0; take < takes; ++take)
    {
        const auto* samples = window.start (recording, take);

        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += samples[i];
    }

    for (auto& s : sum)
        s /= takes;

    return sum;
}

/** What came back of the played buffer: the recording moved earlier by shift samples, so
    that time zero falls on the buffer's first active sample again, and cut to the buffer's
    length, as the next take begins after it. */
std::vector<double> alignedToPlayback (const std::vector<double>& recording, int shift, size_t playedLength)
{
    const auto start = std::min ((size_t) std::max (0, shift), recording.size());
    const auto end = std::min (start + playedLength, recording.size());
    return { recording.begin() + (std::ptrdiff_t) start, recording.begin() + (std::ptrdiff_t) end };
}

std::vector<int> recordedChannels (const MeasurementSettings& settings)
{
    auto channels = settings.inputChannels;

    if (settings.loopbackChannel)
        channels.push_back (*settings.loopbackChannel);

    return channels;
}

std::vector<int> playedChannels (const MeasurementSettings& settings)
{
    auto channels = settings.outputChannels;

    if (settings.loopbackChannel)
        channels.push_back (*settings.loopbackChannel);

    return channels;
}

/** The slots of the channels among the device's active ones, or the error naming the first
    channel that is not open. */
std::optional<juce::String> findSlots (juce::AudioIODevice& device, const MeasurementSettings& settings, ChannelSlots& slots)
{
    for (auto channel : playedChannels (settings))
    {
        const auto slot = slotAmongActive (device.getActiveOutputChannels(), channel);

        if (! slot)
            return "Output " + juce::String (channel + 1) + " is not open on " + device.getName() + ".";

        slots.outputs.push_back (*slot);
    }

    for (auto channel : recordedChannels (settings))
    {
        const auto slot = slotAmongActive (device.getActiveInputChannels(), channel);

        if (! slot)
            return inputName (channel) + " is not open on " + device.getName() + ".";

        slots.inputs.push_back (*slot);
    }

    return {};
}
} // namespace

//==============================================================================
juce::StringArray MeasurementSettings::validate() const
{
    juce::StringArray problems;

    if (takes < 1 || takes > maximumTakes)
        problems.add ("The number of takes must lie between 1 and " + juce::String (maximumTakes) + ".");

    if (outputChannels.empty() && ! loopbackChannel)
        problems.add ("No output channel is chosen.");

    if (inputChannels.empty())
        problems.add ("No input channel is chosen.");

    const auto isNegative = [] (int channel) { return channel < 0; };

    if (std::any_of (outputChannels.begin(), outputChannels.end(), isNegative)
        || std::any_of (inputChannels.begin(), inputChannels.end(), isNegative)
        || (loopbackChannel && *loopbackChannel < 0))
        problems.add ("Channels are counted from 1.");

    if (loopbackChannel && std::find (inputChannels.begin(), inputChannels.end(), *loopbackChannel) != inputChannels.end())
        problems.add ("The loopback channel cannot also be a measured input.");

    return problems;
}

juce::String toString (TimeReference reference)
{
    return reference == TimeReference::loopback ? "loopback" : "reported latency";
}

juce::String checkSampleRate (juce::AudioIODevice& device, double sampleRate)
{
    if (juce::approximatelyEqual (device.getCurrentSampleRate(), sampleRate))
        return {};

    juce::StringArray offered;

    for (auto rate : device.getAvailableSampleRates())
        offered.add (juce::String (rate, 0) + " Hz");

    return device.getName() + " does not run at the sweep's sample rate of " + juce::String (sampleRate, 0)
         + " Hz; it offers " + (offered.isEmpty() ? juce::String ("no rate") : offered.joinIntoString (", "))
         + ". Generate the sweep at one of those rates.";
}

//==============================================================================
Measurement::Measurement (juce::AudioDeviceManager& deviceManager, SweepReference sweepReference, MeasurementSettings measurementSettings)
    : manager (deviceManager),
      reference (std::move (sweepReference)),
      settings (std::move (measurementSettings)),
      sweep (reference.playedSweep())
{
}

MeasurementResult Measurement::run (const ProgressReport& progress)
{
    if (const auto problems = settings.validate(); ! problems.isEmpty())
        return failure (problems.joinIntoString (" "));

    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr)
        return failure ("No audio device is open.");

    if (const auto error = checkSampleRate (*device, reference.sampleRate); error.isNotEmpty())
        return failure (error);

    ChannelSlots slots;

    if (const auto error = findSlots (*device, settings, slots))
        return failure (*error);

    // One block more than the latencies reported: a client that hears its own output through
    // JACK's graph gets it a period later than any latency the ports report.
    const auto latency = device->getInputLatencyInSamples() + device->getOutputLatencyInSamples();
    const TakeWindow window { (int) sweep.size(), (int) sweep.size() + latency + device->getCurrentBufferSizeSamples() };
    TakeRecorder recorder (sweep,
                           settings.takes,
                           (settings.takes - 1) * window.sweepLength + window.length,
                           juce::roundToInt (leadInSeconds * reference.sampleRate),
                           slots,
                           meterPeak);

    const auto error = play (recorder, progress);

    if (cancelled.load())
        return cancellation();

    if (error)
        return failure (*error);

    const auto channels = recordedChannels (settings);
    std::vector<std::vector<double>> averages, peaksDbfs;

    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto& recording = recorder.recordingOf ((int) i);
        const auto name = settings.loopbackChannel == channels[i] ? "The loopback " + inputName (channels[i]).toLowerCase()
                                                                  : inputName (channels[i]);
        peaksDbfs.emplace_back();

        for (int take = 0; take < settings.takes; ++take)
        {
            const auto* samples = window.start (recording, take);
            const auto peak = peakOf (samples, window.length);
            const auto problem = checkLevel (samples, peak, window, reference.activeLength, name, ofTakes (take, settings.takes));

            if (problem.isNotEmpty())
                return failure (problem);

            peaksDbfs.back().push_back (toDb (peak));
        }

        averages.push_back (averageOfTakes (recording, window, settings.takes));
    }

    auto result = analyse (std::move (averages), latency, progress);

    for (size_t i = 0; i < result.channels.size(); ++i)
        result.channels[i].takePeaksDbfs = peaksDbfs[i];

    return result;
}

std::optional<juce::String> Measurement::play (TakeRecorder& recorder, const ProgressReport& progress)
{
    const auto longestSilence = juce::RelativeTime::seconds (longestSilenceSeconds);
    auto lastDone = recorder.samplesDone();
    auto lastAdvance = juce::Time::getCurrentTime();
    juce::String error;

    manager.addAudioCallback (&recorder);

    while (! recorder.isFinished() && recorder.fault() == RecorderFault::none && ! cancelled.load())
    {
        juce::Thread::sleep (pollMilliseconds);
        const auto done = recorder.samplesDone();
        const auto now = juce::Time::getCurrentTime();

        if (done != lastDone)
        {
            lastDone = done;
            lastAdvance = now;
        }
        else if (now - lastAdvance > longestSilence)
        {
            error = "the device stopped delivering audio";
            break;
        }

        if (progress)
        {
            const auto take = (int) std::min ((juce::int64) settings.takes - 1, done / (juce::int64) sweep.size());
            progress ({ take + 1, settings.takes, recordingShare * (double) done / (double) recorder.samplesToRecord() });
        }
    }

    if (recorder.isFinished())
    {
        juce::Thread::sleep (lateXrunMilliseconds);
        recorder.checkForLateXruns();
    }

    manager.removeAudioCallback (&recorder);

    if (error.isEmpty() && recorder.fault() != RecorderFault::none)
        error = faultMessage (recorder.fault(), manager.getCurrentAudioDeviceType());

    if (error.isEmpty() || cancelled.load())
        return {};

    const auto take = (int) std::min ((juce::int64) settings.takes - 1, recorder.faultPosition() / (juce::int64) sweep.size());
    return "The measurement stopped: " + ofTakes (take, settings.takes) + " is not valid, as " + error + ". Nothing was kept.";
}

MeasurementResult Measurement::analyse (std::vector<std::vector<double>> averages, int latency, const ProgressReport& progress)
{
    auto result = withOutcome (Outcome::measured);
    result.takes = settings.takes;
    result.timeReference = settings.loopbackChannel ? TimeReference::loopback : TimeReference::reportedLatency;

    result.timeZeroShiftSamples = latency;

    // The delay of the device itself, from its own wire.
    if (settings.loopbackChannel)
    {
        const auto loopback = measureLoopback (averages.back(), reference, settings.analysis.method, settings.analysis.drift);

        if (! loopback.timing)
            return failure (inputName (*settings.loopbackChannel) + ": " + loopback.error);

        result.timeZeroShiftSamples = loopback.timing->delaySamples;
    }

    const auto count = settings.inputChannels.size();

    for (size_t i = 0; i < count; ++i)
    {
        if (cancelled.load())
            return cancellation();

        const auto report = [&] (double fraction)
        {
            if (progress)
                progress ({ 0, settings.takes, recordingShare + (1.0 - recordingShare) * ((double) i + fraction) / (double) count });
        };

        auto aligned = alignedToPlayback (averages[i], result.timeZeroShiftSamples, sweep.size());
        auto analysed = analyseRecording (aligned, reference.sampleRate, reference, settings.analysis, report);

        if (! analysed.analysis)
            return failure (inputName (settings.inputChannels[i]) + ": " + analysed.error);

        result.channels.push_back ({ settings.inputChannels[i], {}, std::move (aligned), std::move (*analysed.analysis) });
    }

    return cancelled.load() ? cancellation() : result;
}
