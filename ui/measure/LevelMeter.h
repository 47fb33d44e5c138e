#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** A horizontal input level meter in dBFS: the level falls back slowly, a thin line holds the
    highest peak for a while, and the bar turns red once a peak reaches full scale. Fed from
    a 30 Hz timer with the peak since the last call. */
class LevelMeter final : public juce::Component
{
public:
    LevelMeter() = default;

    /** peak is linear, 1 = full scale. */
    void addPeak (float peak);

    /** Back to silence, the hold and the clip mark cleared. */
    void reset();

    bool isClipped() const { return clipped; }
    float getHeldPeakDbfs() const;

    void paint (juce::Graphics& g) override;

private:
    float proportionOf (float gain) const;

    float level = 0.0f;
    float heldPeak = 0.0f;
    int holdTicksLeft = 0;
    bool clipped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
