#pragma once

#include <functional>

/** Runs job on a thread of its own, as juce::Thread::launch does, but lets it begin only once
    the launch has returned.

    The launched thread deletes itself when its job ends, and the launching side still holds
    that thread's start lock until the launch returns: a job that finished at once would
    destroy the lock while it is held. Returns false, without running job, when no thread
    could be started. */
bool launchBackgroundJob (std::function<void()> job);
