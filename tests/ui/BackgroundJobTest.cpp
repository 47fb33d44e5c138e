#include "ui/BackgroundJob.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// A job that is over at once ends its thread while the launch may still be under way; under
// ThreadSanitizer a job that began too early shows as a lock destroyed while held.
TEST (BackgroundJob, JobsThatReturnAtOnceEachRunOnceAndEndCleanly)
{
    constexpr int numJobs = 500;

    // Shared with the jobs, whose threads may still be ending when the test returns.
    struct Tally
    {
        std::atomic<int> finished { 0 };
        juce::WaitableEvent allFinished;
    };
    const auto tally = std::make_shared<Tally>();

    for (int i = 0; i < numJobs; ++i)
        ASSERT_TRUE (launchBackgroundJob ([tally]
        {
            if (++tally->finished == numJobs)
                tally->allFinished.signal();
        }));

    ASSERT_TRUE (tally->allFinished.wait (30000));
    EXPECT_EQ (tally->finished.load(), numJobs);
}
