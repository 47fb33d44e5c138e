#pragma once

#include "MeasurementSave.h"

#include <memory>

/** A set of files read back, or why it could not be. */
struct LoadedMeasurement
{
    std::shared_ptr<const MeasuredResult> measured; // null on failure
    juce::String name;                              // the set's, e.g. "room" for room_ir.wav
    juce::String error;                             // names the file and what is wrong with it
};

/** Reads back a set that Save wrote, from its <name>_ir.wav and <name>_report.json (a
    numbered set's too: room_ir_2.wav), whichever of the two was chosen: the impulse response
    from the one, the figures, curves and what it was measured with from the other. Fails
    with a message for a file of another name, a missing file, a report that is not JSON or
    lacks a field, and a response that does not match its report. Runs off the message thread. */
LoadedMeasurement loadMeasurementSet (const juce::File& chosen);
