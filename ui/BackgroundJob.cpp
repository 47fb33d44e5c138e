#include "BackgroundJob.h"

#include <juce_core/juce_core.h>

#include <memory>

bool launchBackgroundJob (std::function<void()> job)
{
    auto launchReturned = std::make_shared<juce::WaitableEvent> (true);

    const auto launched = juce::Thread::launch ([launchReturned, job = std::move (job)]
    {
        launchReturned->wait();
        job();
    });

    launchReturned->signal();
    return launched;
}
