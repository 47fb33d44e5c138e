#include "cli/Progress.h"

#include <cstdio>

namespace
{
constexpr int delayBeforeShowingMs = 1000;
constexpr int redrawIntervalMs = 100;
constexpr int barWidth = 30;
constexpr int movingBlockWidth = 6;
constexpr int lineWidth = 60;

juce::String knownProgressBar (double fraction)
{
    const auto filled = juce::jlimit (0, barWidth, juce::roundToInt (fraction * barWidth));
    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", barWidth - filled) + "] "
         + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%";
}

juce::String movingBlockBar (int frame)
{
    // Back and forth across the bar.
    const auto travel = barWidth - movingBlockWidth;
    const auto step = frame % (2 * travel);
    const auto position = step <= travel ? step : 2 * travel - step;
    return "[" + juce::String::repeatedString (".", position) + juce::String::repeatedString ("#", movingBlockWidth)
         + juce::String::repeatedString (".", travel - position) + "]";
}
} // namespace

ProgressBar::ProgressBar (const juce::String& label, bool enabled)
    : juce::Thread ("Progress bar"), currentLabel (label)
{
    if (enabled)
        startThread();
}

ProgressBar::~ProgressBar()
{
    signalThreadShouldExit();
    notify();
    stopThread (-1);

    if (drawn)
    {
        std::fprintf (stderr, "\r%s\r", juce::String::repeatedString (" ", lineWidth).toRawUTF8());
        std::fflush (stderr);
    }
}

void ProgressBar::setProgress (double fraction)
{
    progress = juce::jlimit (0.0, 1.0, fraction);
}

void ProgressBar::setLabel (const juce::String& label)
{
    const juce::ScopedLock lock (labelLock);
    currentLabel = label;
    progress = -1.0; // a new stage's share done is unknown until it is set
}

void ProgressBar::run()
{
    if (wait (delayBeforeShowingMs))
        return;

    for (int frame = 0; ! threadShouldExit(); ++frame)
    {
        draw (frame);
        wait (redrawIntervalMs);
    }
}

void ProgressBar::draw (int frame)
{
    juce::String label;
    {
        const juce::ScopedLock lock (labelLock);
        label = currentLabel;
    }

    const auto fraction = progress.load();
    const auto bar = fraction < 0.0 ? movingBlockBar (frame) : knownProgressBar (fraction);
    const auto line = (label.paddedRight (' ', 12) + " " + bar).paddedRight (' ', lineWidth);

    std::fprintf (stderr, "\r%s", line.toRawUTF8());
    std::fflush (stderr);
    drawn = true;
}
