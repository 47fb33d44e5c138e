#pragma once

#include "synthesis/SweepParameters.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The window's controls of the sweep, each with the option that stands for it on the command
    line and the field of SweepParameters (and of the settings file) that it sets. Values are
    taken as the window's controls take them: within the control's range, on its step, and
    snapped onto the step exactly as the control snaps them, so that the same settings give the
    same files. */

/** A value box of the window: a number in a unit, with a range and a step. */
struct NumericControl
{
    juce::String option;      // "start" for --start
    juce::String valueName;   // "HZ"
    juce::String what;        // "Start frequency"
    juce::String fieldName;   // "startFrequencyHz"
    double SweepParameters::* field;
    double minimum;
    double maximum;
    double step;
    juce::String unit;        // "Hz", "s" or "dBFS"

    /** Why the control would not take value, e.g. "0 Hz is outside 1 to 20000 Hz"; empty
        when it would. */
    juce::String problemWith (double value) const;

    /** The value as the control holds it once set: snapped onto the step. */
    double snapped (double value) const;

    /** The units a value may be given in, with their size in this control's unit. */
    std::vector<std::pair<juce::String, double>> acceptedUnits() const;
};

/** A list box of the window: one of a few named values. */
struct ChoiceControl
{
    struct Choice
    {
        juce::String name;   // as typed on the command line and written to the settings file
        int value;           // the enum's value (the rate in Hz for the sample rate)
    };

    juce::String option;
    juce::String valueName;
    juce::String what;
    juce::String fieldName;
    std::vector<Choice> choices;
    bool writtenAsNumber; // the settings file holds the value rather than the name
    int (*get) (const SweepParameters&);
    void (*set) (SweepParameters&, int);

    const Choice* findByName (const juce::String& name) const;
    const Choice* findByValue (int value) const;

    juce::StringArray names() const;
};

/** Controls that shape the sweep's samples, in the window's order. */
const std::vector<NumericControl>& numericControls();
const std::vector<ChoiceControl>& signalChoiceControls();

/** The sample format of the exported pair: it does not change the sweep's samples. */
const ChoiceControl& formatControl();
