#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

/** Runs job (i) for every i from 0 to count - 1 on a pool of min(cores, count) threads, each
    taking the next job when it is done with one, and hands the results to deliver (i, result)
    on the calling thread in the order of i, each as soon as it and those before it are done.
    Only the jobs running, and results waiting for an earlier one, are in memory at once. job
    must not throw: it puts any failure into its result. */
template <typename Job, typename Deliver>
void runJobsInOrder (size_t count, Job&& job, Deliver&& deliver)
{
    using Result = decltype (job (size_t {}));

    std::vector<std::optional<Result>> results (count);
    std::mutex lock;
    std::condition_variable finished;
    size_t next = 0;

    const auto work = [&]
    {
        for (;;)
        {
            size_t index = 0;
            {
                const std::lock_guard<std::mutex> guard (lock);

                if (next == count)
                    return;

                index = next++;
            }

            auto result = job (index);
            {
                const std::lock_guard<std::mutex> guard (lock);
                results[index].emplace (std::move (result));
            }
            finished.notify_all();
        }
    };

    const auto cores = (size_t) std::max (1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;

    for (size_t i = 0; i < std::min (cores, count); ++i)
    {
        try
        {
            workers.emplace_back (work);
        }
        catch (const std::system_error&)
        {
            break; // no more threads to be had: those running take every job
        }
    }

    if (workers.empty())
        work();

    const auto joinWorkers = [&]
    {
        for (auto& worker : workers)
            worker.join();
    };

    try
    {
        for (size_t index = 0; index < count; ++index)
        {
            std::unique_lock<std::mutex> guard (lock);
            finished.wait (guard, [&] { return results[index].has_value(); });
            auto result = std::move (*results[index]);
            results[index].reset();
            guard.unlock();

            deliver (index, result);
        }
    }
    catch (...)
    {
        // No new job starts; those running end before the failure goes on.
        {
            const std::lock_guard<std::mutex> guard (lock);
            next = count;
        }
        joinWorkers();
        throw;
    }

    joinWorkers();
}
