#include "LevelMeter.h"

namespace
{
    constexpr float lowestShownDbfs = -60.0f;
    constexpr float fallPerTick = 0.85f; // at the window's 30 Hz, about -40 dB a second
    constexpr int holdTicks = 45;        // 1.5 s
    constexpr float fullScale = 1.0f;     // as the engine counts clipping
} // namespace

void LevelMeter::addPeak (float peak)
{
    level = juce::jmax (peak, level * fallPerTick);
    clipped = clipped || peak >= fullScale;

    if (peak >= heldPeak || --holdTicksLeft <= 0)
    {
        heldPeak = peak >= heldPeak ? peak : level;
        holdTicksLeft = holdTicks;
    }

    repaint();
}

void LevelMeter::reset()
{
    level = heldPeak = 0.0f;
    holdTicksLeft = 0;
    clipped = false;
    repaint();
}

float LevelMeter::getHeldPeakDbfs() const
{
    return juce::Decibels::gainToDecibels (heldPeak, -100.0f);
}

float LevelMeter::proportionOf (float gain) const
{
    const auto dbfs = juce::Decibels::gainToDecibels (gain, lowestShownDbfs);
    return juce::jlimit (0.0f, 1.0f, (dbfs - lowestShownDbfs) / -lowestShownDbfs);
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colours::black);
    g.fillRect (bounds);

    g.setColour (clipped ? juce::Colours::red : juce::Colours::limegreen);
    g.fillRect (bounds.withWidth (bounds.getWidth() * proportionOf (level)));

    g.setColour (clipped ? juce::Colours::red : juce::Colours::yellow);
    const auto holdX = bounds.getX() + bounds.getWidth() * proportionOf (heldPeak);
    g.fillRect (juce::Rectangle<float> (holdX - 1.0f, bounds.getY(), 2.0f, bounds.getHeight()));

    g.setColour (juce::Colours::grey);
    g.drawRect (bounds);
}
