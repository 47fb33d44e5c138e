#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** A progress bar on standard error for work that may take a while. It appears only when
    enabled (see Console::wantsProgress) and once the work has run for a second, redraws itself
    ten times a second from a thread of its own, and erases itself when destroyed. Without a
    known fraction it shows a block moving to and fro. */
class ProgressBar final : private juce::Thread
{
public:
    ProgressBar (const juce::String& label, bool enabled);
    ~ProgressBar() override;

    /** The fraction done, 0 to 1; from any thread. */
    void setProgress (double fraction);

    /** The text before the bar, e.g. "Writing", for a stage whose progress is not known yet;
        from any thread. */
    void setLabel (const juce::String& label);

private:
    void run() override;
    void draw (int frame);

    juce::CriticalSection labelLock;
    juce::String currentLabel;
    std::atomic<double> progress { -1.0 };
    bool drawn = false;

    JUCE_DECLARE_NON_COPYABLE (ProgressBar)
};
