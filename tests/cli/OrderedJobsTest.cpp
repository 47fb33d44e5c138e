#include "cli/OrderedJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace
{
TEST (OrderedJobs, DeliverInOrderAndStartNoFurtherAheadOfASlowFirstJob)
{
    // A thread for each core, as many jobs as would fill the lead allowed three times over.
    const auto threads = (size_t) std::max (1u, std::thread::hardware_concurrency());
    const auto ahead = 2 * threads;
    const auto count = 3 * ahead;

    std::mutex lock;
    std::condition_variable started;
    size_t numStarted = 0, lastStartedWhileFirstRan = 0, lastStarted = 0;
    std::vector<size_t> delivered;

    runJobsInOrder (count,
                    [&] (size_t i)
                    {
                        std::unique_lock<std::mutex> guard (lock);
                        ++numStarted;
                        lastStarted = std::max (lastStarted, i);
                        started.notify_all();

                        // The first job ends only once every job it allows has started: no
                        // other may start before it is delivered.
                        if (i == 0)
                        {
                            started.wait (guard, [&] { return numStarted >= ahead; });
                            lastStartedWhileFirstRan = lastStarted;
                        }

                        return i;
                    },
                    [&] (size_t i, size_t result)
                    {
                        EXPECT_EQ (result, i);
                        delivered.push_back (i);
                    });

    EXPECT_EQ (lastStartedWhileFirstRan, ahead - 1);
    ASSERT_EQ (delivered.size(), count);

    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ (delivered[i], i);
}
} // namespace
