// The calibrator's recorder on its own, driven block by block as a device would.

#include "FakeDevice.h"
#include "measurement/CalibratorRecorder.h"

#include <gtest/gtest.h>

namespace
{
constexpr int recorderBlockSize = 480;
constexpr double recorderSeconds = 0.025; // 1200 samples at the fake device's 48 kHz: two and a half blocks

/** Three channels each way, of which 1 does not run: the callback is handed channels 0 and 2,
    as slots 0 and 1. Each sample of a slot holds its running count, negative on slot 0. */
struct DrivenCalibratorRecorder
{
    explicit DrivenCalibratorRecorder (int channel) : recorder (channel, recorderSeconds) { recorder.audioDeviceAboutToStart (&device); }

    void run (int blocks)
    {
        for (int block = 0; block < blocks; ++block)
        {
            std::vector<float> in0 ((size_t) recorderBlockSize), in2 ((size_t) recorderBlockSize);

            for (size_t i = 0; i < in2.size(); ++i)
            {
                in2[i] = (float) (sent + (int) i);
                in0[i] = -in2[i];
            }

            sent += recorderBlockSize;
            std::vector<float> out0 ((size_t) recorderBlockSize, 1.0f), out2 ((size_t) recorderBlockSize, 1.0f); // stale, as buffers may be
            const float* inputs[] { in0.data(), in2.data() };
            float* outputs[] { out0.data(), out2.data() };
            recorder.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, recorderBlockSize, {});

            for (const auto* played : { &out0, &out2 })
                EXPECT_EQ (std::count (played->begin(), played->end(), 0.0f), recorderBlockSize);
        }
    }

    FakeDevice device { recorderBlockSize, 3, juce::BigInteger (0b101) };
    CalibratorRecorder recorder;
    int sent = 0;
};
} // namespace

TEST (CalibratorRecorder, RecordsTheChosenInputForItsTimeInSilence)
{
    const struct
    {
        int channel;
        double sign;
    } cases[] { { 0, -1.0 }, { 2, 1.0 } };

    for (const auto& [channel, sign] : cases)
    {
        DrivenCalibratorRecorder driven (channel);
        driven.run (2);
        EXPECT_FALSE (driven.recorder.isFinished()) << channel;

        driven.run (2); // past its end: the rest is not kept
        ASSERT_TRUE (driven.recorder.isFinished()) << channel;
        EXPECT_EQ (driven.recorder.problem(), juce::String()) << channel;
        EXPECT_EQ (driven.recorder.sampleRate(), 48000.0);

        const auto& recorded = driven.recorder.recording();
        ASSERT_EQ (recorded.size(), (size_t) 1200) << channel;

        for (size_t i = 0; i < recorded.size(); ++i)
            ASSERT_EQ (recorded[i], sign * (double) i) << channel;
    }
}

TEST (CalibratorRecorder, SaysWhyNothingCouldBeRecorded)
{
    DrivenCalibratorRecorder notRunning (1);
    notRunning.run (3);
    EXPECT_FALSE (notRunning.recorder.isFinished());
    EXPECT_EQ (notRunning.recorder.problem(), "input channel 2 is not open on the device.");

    DrivenCalibratorRecorder stopped (2);
    stopped.run (1);
    stopped.recorder.audioDeviceStopped();
    EXPECT_FALSE (stopped.recorder.isFinished());
    EXPECT_EQ (stopped.recorder.problem(), "the device stopped before the recording was complete.");
}
