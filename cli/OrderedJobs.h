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
    No job starts more than twice the threads ahead of the next result to deliver, so that
    however many jobs there are, and however long one of them takes, no more than that many
    are running or waiting in memory at once. job must not throw: it puts any failure into its
    result. */
template <typename Job, typename Deliver>
void runJobsInOrder (size_t count, Job&& job, Deliver&& deliver)
{
    using Result = decltype (job (size_t {}));

    std::mutex lock;
    std::condition_variable finished, delivered;
    size_t next = 0, nextToDeliver = 0;

    const auto cores = (size_t) std::max (1u, std::thread::hardware_concurrency());
    const auto threads = std::min (cores, count);
    auto ahead = 2 * threads;

    // Job i's result waits in slot i % ahead: the jobs under way never span more slots.
    std::vector<std::optional<Result>> results (ahead);
    const auto slotOf = [&] (size_t index) -> std::optional<Result>& { return results[index % ahead]; };

    const auto work = [&]
    {
        for (;;)
        {
            size_t index = 0;
            {
                std::unique_lock<std::mutex> guard (lock);
                delivered.wait (guard, [&] { return next == count || next < nextToDeliver + ahead; });

                if (next == count)
                    return;

                index = next++;
            }

            auto result = job (index);
            {
                const std::lock_guard<std::mutex> guard (lock);
                slotOf (index).emplace (std::move (result));
            }
            finished.notify_all();
        }
    };

    std::vector<std::thread> workers;

    for (size_t i = 0; i < threads; ++i)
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
    {
        ahead = count; // the calling thread runs every job before it delivers any
        results.resize (count);
        work();
    }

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
            finished.wait (guard, [&] { return slotOf (index).has_value(); });
            auto result = std::move (*slotOf (index));
            slotOf (index).reset();
            nextToDeliver = index + 1;
            guard.unlock();
            delivered.notify_all();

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
        delivered.notify_all();
        joinWorkers();
        throw;
    }

    joinWorkers();
}
