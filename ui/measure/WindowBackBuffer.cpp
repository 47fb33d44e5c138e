#include "WindowBackBuffer.h"

namespace
{
    // Well within the framework's few seconds before it frees an unused back buffer.
    constexpr int keepAliveIntervalMs = 1000;
} // namespace

WindowBackBuffer::WindowBackBuffer (juce::Component& windowToKeep)
    : window (windowToKeep)
{
    auto* peer = window.getPeer();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());

    if (peer == nullptr || display == nullptr || window.isVisible())
        return;

    const auto bounds = window.getBounds();
    window.setBounds (display->totalArea);
    peer->repaint (window.getLocalBounds());
    peer->performAnyPendingRepaintsNow();
    window.setBounds (bounds);

    startTimer (keepAliveIntervalMs);
}

WindowBackBuffer::~WindowBackBuffer()
{
    stopTimer();
}

/** A paint of one pixel counts as using the buffer. */
void WindowBackBuffer::timerCallback()
{
    if (auto* peer = window.getPeer(); peer != nullptr && window.isVisible())
        peer->repaint ({ 1, 1 });
}
