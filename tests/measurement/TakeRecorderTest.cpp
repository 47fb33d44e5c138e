// The recorder's audio-thread half on its own, driven block by block as a device would.

#include "FakeDevice.h"
#include "measurement/TakeRecorder.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
constexpr int blockSize = 4;

/** Drives a recorder of a 10-sample sweep, whose input hears the running sample count. */
struct DrivenRecorder
{
    DrivenRecorder (int takes, int samplesToRecord, int leadIn = 0)
        : recorder (sweep, takes, samplesToRecord, leadIn, { { 0 }, { 0 } }, meter)
    {
        recorder.audioDeviceAboutToStart (&device);
    }

    void block (int numSamples = blockSize, int numInputs = 1)
    {
        std::vector<float> in ((size_t) numSamples), out ((size_t) numSamples);
        std::iota (in.begin(), in.end(), (float) heard);
        heard += numSamples;
        const float* inputs[] { in.data() };
        float* outputs[] { out.data() };
        recorder.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, 1, numSamples, {});
        played.insert (played.end(), out.begin(), out.end());
    }

    const std::vector<float> sweep { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    std::atomic<float> meter { 0.0f };
    FakeDevice device { blockSize };
    TakeRecorder recorder;
    std::vector<float> played;
    int heard = 0;
};

TEST (TakeRecorder, PlaysTheTakesBackToBackAndRecordsFromTheFirstCallback)
{
    DrivenRecorder run (3, 33);

    while (! run.recorder.isFinished())
        run.block();

    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ (run.played[i], run.sweep[i % 10]) << i;

    for (size_t i = 30; i < run.played.size(); ++i)
        EXPECT_EQ (run.played[i], 0.0f) << i;

    const auto& recording = run.recorder.recordingOf (0);
    ASSERT_EQ (recording.size(), 33u);

    for (size_t i = 0; i < recording.size(); ++i)
        EXPECT_EQ (recording[i], (float) i);

    EXPECT_EQ (run.recorder.fault(), RecorderFault::none);
    EXPECT_EQ (run.meter.load(), 32.0f);
}

TEST (TakeRecorder, TheTakesBeginAfterTheLeadInWhoseXrunsDoNotCount)
{
    DrivenRecorder run (1, 10, blockSize + 1);
    run.block();
    run.device.xruns = 1;
    run.block();
    EXPECT_EQ (run.recorder.samplesDone(), 0);

    while (! run.recorder.isFinished())
        run.block();

    const std::vector<float> silence (2 * blockSize, 0.0f);
    EXPECT_EQ (std::vector<float> (run.played.begin(), run.played.begin() + 2 * blockSize), silence);
    EXPECT_EQ (run.played[2 * blockSize], run.sweep[0]);
    EXPECT_EQ (run.recorder.recordingOf (0)[0], (float) (2 * blockSize));
    EXPECT_EQ (run.recorder.fault(), RecorderFault::none);
}

TEST (TakeRecorder, AnXrunMakesItsBlockTheFault)
{
    DrivenRecorder run (2, 20);
    run.block();
    run.device.xruns = 1;
    run.block();

    EXPECT_EQ (run.recorder.fault(), RecorderFault::xrun);
    EXPECT_EQ (run.recorder.faultPosition(), blockSize);
}

TEST (TakeRecorder, AShortBlockIsAFault)
{
    DrivenRecorder run (2, 20);
    run.block();
    run.block (blockSize - 1);

    EXPECT_EQ (run.recorder.fault(), RecorderFault::irregularBlock);
}

TEST (TakeRecorder, ABlockWithoutTheInputIsAFault)
{
    DrivenRecorder run (2, 20);
    run.block (blockSize, 0);

    EXPECT_EQ (run.recorder.fault(), RecorderFault::missingChannel);
}

TEST (TakeRecorder, StoppingCountsOnlyBeforeTheEnd)
{
    DrivenRecorder early (1, 10);
    early.block();
    early.recorder.audioDeviceStopped();
    EXPECT_EQ (early.recorder.fault(), RecorderFault::stopped);

    DrivenRecorder finished (1, 10);

    while (! finished.recorder.isFinished())
        finished.block();

    finished.recorder.audioDeviceStopped();
    EXPECT_EQ (finished.recorder.fault(), RecorderFault::none);
}
} // namespace
