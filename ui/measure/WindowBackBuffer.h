#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a window's back buffer (the image that the framework paints the window into before
    copying it to the screen) as large as the window's screen for as long as the window lives.
    The framework makes a new one whenever a paint reaches past the old one, and frees it after a
    few seconds without painting; a window that grows then touches several megabytes of fresh
    memory in the same message-loop turn as it paints itself anew, which costs more than the
    painting: every step of a resize that enlarges it would stall the message thread. */
class WindowBackBuffer final : private juce::Timer
{
public:
    /** window must be on the desktop and not yet visible: it is painted once at its screen's
        size, which nobody sees, and then given its bounds back. */
    explicit WindowBackBuffer (juce::Component& window);
    ~WindowBackBuffer() override;

private:
    void timerCallback() override;

    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE (WindowBackBuffer)
};
