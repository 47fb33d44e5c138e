// The level check's audio callback on its own, driven block by block as a device would.

#include "FakeDevice.h"
#include "measurement/LevelCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int checkBlockSize = 480;

/** Three channels each way, of which 1 does not run: the callback is handed channels 0 and 2,
    as slots 0 and 1. Input 0 peaks at 0.9, input 2 at 0.5. */
struct DrivenLevelCheck
{
    DrivenLevelCheck() { check.audioDeviceAboutToStart (&device); }

    /** Runs blocks and returns what the two slots played, one after the other. */
    std::vector<float> run (int blocks, int slot)
    {
        std::vector<float> played;

        for (int block = 0; block < blocks; ++block)
        {
            std::vector<float> in0 ((size_t) checkBlockSize, 0.0f), in2 ((size_t) checkBlockSize, 0.0f);
            in0[10] = -0.9f;
            in2[20] = 0.5f;
            std::vector<float> out0 ((size_t) checkBlockSize, 1.0f), out2 ((size_t) checkBlockSize, 1.0f); // stale, as buffers may be
            const float* inputs[] { in0.data(), in2.data() };
            float* outputs[] { out0.data(), out2.data() };
            check.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, checkBlockSize, {});

            const auto& wanted = slot == 0 ? out0 : out2;
            played.insert (played.end(), wanted.begin(), wanted.end());
        }

        return played;
    }

    FakeDevice device { checkBlockSize, 3, juce::BigInteger (0b101) };
    LevelCheck check;
};

double rmsDbfs (const std::vector<float>& x)
{
    double sum = 0.0;

    for (auto sample : x)
        sum += (double) sample * sample;

    return 10.0 * std::log10 (sum / (double) x.size());
}

TEST (LevelCheck, MetersTheChosenInputAmongTheRunningOnes)
{
    const struct
    {
        int input;
        float peak;
    } cases[] { { 0, 0.9f }, { 2, 0.5f }, { 1, 0.0f }, { 3, 0.0f }, { -1, 0.0f } };

    for (const auto& [input, peak] : cases)
    {
        DrivenLevelCheck driven;
        driven.check.setChannels (0, input);
        driven.run (1, 0);
        EXPECT_EQ (driven.check.takeInputPeak(), peak) << input;
        EXPECT_EQ (driven.check.takeInputPeak(), 0.0f) << input; // taken
    }
}

TEST (LevelCheck, PlaysPinkNoiseAtTheSetLevelOnTheChosenOutputOnlyWhenOn)
{
    DrivenLevelCheck driven;
    driven.check.setChannels (2, 0);
    driven.check.setTestSignalLevel (-20.0);

    EXPECT_EQ (rmsDbfs (driven.run (10, 1)), -HUGE_VAL); // off: silence

    driven.check.setTestSignalOn (true);
    EXPECT_NEAR (rmsDbfs (driven.run (400, 1)), -20.0, 0.3); // 4 s
    EXPECT_EQ (rmsDbfs (driven.run (10, 0)), -HUGE_VAL);    // the other output stays silent

    driven.check.setChannels (1, 0); // a channel that does not run: nothing plays
    EXPECT_EQ (rmsDbfs (driven.run (10, 0)), -HUGE_VAL);
    EXPECT_EQ (rmsDbfs (driven.run (10, 1)), -HUGE_VAL);
}

TEST (LevelCheck, RunsFromTheDevicesStartToItsStop)
{
    LevelCheck check;
    FakeDevice device { checkBlockSize };
    EXPECT_FALSE (check.isRunning());
    check.audioDeviceAboutToStart (&device);
    EXPECT_TRUE (check.isRunning());
    check.audioDeviceStopped();
    EXPECT_FALSE (check.isRunning());
}
} // namespace
