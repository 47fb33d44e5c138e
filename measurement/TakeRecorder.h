#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <optional>
#include <vector>

/** Where channel sits among a device's active channels, which is where its callback hands the
    channel over; nothing when the channel is not active. */
std::optional<int> slotAmongActive (const juce::BigInteger& active, int channel);

/** Where the recorder's signals sit among the channels a device hands to its callback: the
    positions of the active channels, not the device's channel numbers. */
struct ChannelSlots
{
    std::vector<int> outputs; // each plays the sweep
    std::vector<int> inputs;  // each recorded, in this order
};

/** Why a run of takes stopped being trustworthy. */
enum class RecorderFault
{
    none,
    xrun,           // the device reported samples lost
    irregularBlock, // a callback with another block size than the device announced
    missingChannel, // a callback without one of the recorded inputs
    stopped         // the device stopped before the last sample
};

/** The audio-thread half of a measurement: plays the sweep on every output slot, takes after
    take with no gap between them, and records every input slot from the same callback, so
    that sample n of the recording is what came back while sample n of the playback went out.
    Playback and recording both count from the first callback. Everything is allocated up
    front; the callback only copies and compares. */
class TakeRecorder final : public juce::AudioIODeviceCallback
{
public:
    /** Plays sweepToPlay takes times and records samplesToRecord samples of every input slot
        (at least one), after leadInSamples of silence (rounded up to whole blocks) in which
        neither counts. The input peak of every block is raised into meterPeak, for a meter to
        take. */
    TakeRecorder (const std::vector<float>& sweepToPlay,
                  int takes,
                  int samplesToRecord,
                  int leadInSamples,
                  ChannelSlots slots,
                  std::atomic<float>& meterPeak);

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* newDevice) override;
    void audioDeviceStopped() override;

    //==============================================================================
    // Safe from any thread while the device runs.
    juce::int64 samplesDone() const { return position.load (std::memory_order_acquire); }
    juce::int64 samplesToRecord() const { return (juce::int64) recordings.front().size(); }
    bool isFinished() const { return samplesDone() >= samplesToRecord(); }
    RecorderFault fault() const { return faultKind.load (std::memory_order_acquire); }
    juce::int64 faultPosition() const { return faultAt.load (std::memory_order_acquire); }

    /** Asks the device again, from any thread: its xrun count may grow after the block it
        concerns, when the device hears of the xrun later than the audio runs. */
    void checkForLateXruns();

    /** The samples of input slot i; complete once isFinished(), and no longer written after
        the device has stopped calling back. */
    const std::vector<float>& recordingOf (int slot) const { return recordings[(size_t) slot]; }

private:
    //==============================================================================
    static void silence (float* const* outputs, int numOutputs, int numSamples);
    void play (float* const* outputs, int numOutputs, juce::int64 start, int numSamples) const;
    void record (const float* const* inputs, juce::int64 start, int numSamples);
    void checkBlock (int numInputChannels, int numSamples, juce::int64 start);
    void raise (RecorderFault kind, juce::int64 at);
    void raisePeak (float peak);

    const std::vector<float>& sweep;
    const juce::int64 playedLength;
    const ChannelSlots slots;
    const int highestInputSlot;
    std::vector<std::vector<float>> recordings;

    juce::AudioIODevice* device = nullptr;
    int blockSize = 0;
    int leadInLeft = 0;
    int xrunsAtStart = 0;

    std::atomic<juce::int64> position { 0 };
    std::atomic<RecorderFault> faultKind { RecorderFault::none };
    std::atomic<juce::int64> faultAt { 0 };
    std::atomic<float>& inputPeak;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeRecorder)
};
