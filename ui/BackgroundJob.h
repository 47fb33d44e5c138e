#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

/** Runs job on a thread of its own, as juce::Thread::launch does, but lets it begin only once
    the launch has returned.

    The launched thread deletes itself when its job ends, and the launching side still holds
    that thread's start lock until the launch returns: a job that finished at once would
    destroy the lock while it is held. Returns false, without running job, when no thread
    could be started. */
bool launchBackgroundJob (std::function<void()> job);

/** Workers that have not finished yet, for an owner that waits for them before it goes, so
    that quitting never leaves a file cut short. Shared with the workers, which report their
    end here. */
class RunningJobs
{
public:
    void started() { ++running; }

    void finished()
    {
        --running;
        jobFinished.signal();
    }

    void waitUntilAllFinished()
    {
        while (running.load() > 0)
            jobFinished.wait();
    }

private:
    std::atomic<int> running { 0 };
    juce::WaitableEvent jobFinished;
};

/** Runs work on a worker that jobs counts until it has ended, and hands what work returns to
    deliver (with the owner) on the message thread, unless the owner has gone by then. Returns
    false, running nothing, when no worker could be started. */
template <typename Owner, typename Work, typename Deliver>
bool launchCountedJob (Owner& owner, std::shared_ptr<RunningJobs> jobs, Work work, Deliver deliver)
{
    jobs->started();

    const auto launched = launchBackgroundJob ([owner = juce::Component::SafePointer<Owner> (&owner),
                                                jobs,
                                                work = std::move (work),
                                                deliver = std::move (deliver)]
    {
        auto outcome = work();

        juce::MessageManager::callAsync ([owner, deliver, outcome = std::move (outcome)]
        {
            if (owner != nullptr)
                deliver (*owner, outcome);
        });

        jobs->finished();
    });

    if (! launched)
        jobs->finished();

    return launched;
}
