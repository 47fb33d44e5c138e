#pragma once

#include "FrequencyResponse.h"
#include "RoomAcoustics.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Responses as text for other programs: the frequency response in the form that loudspeaker-
    design and equaliser programs read, the energy-time and decay curves as CSV. Numbers have
    '.' as the decimal mark, whatever the locale. */

/** The extensions of frequency-response text files, without the dot: frd, txt. */
const juce::StringArray& frequencyResponseExtensions();

/** Lines of "frequency magnitude phase": Hz, dB as the response holds it (unsmoothed) and the
    phase in degrees, wrapped to -180..180, with a delay of delaySeconds taken out of it (the
    time of the response's peak, so that the phase shows the system and not its distance).
    Each comment line comes first, after "* ". Points without a finite level are left out. */
juce::String frequencyResponseText (const FrequencyResponse& response, double delaySeconds, const juce::StringArray& comments);

/** The comment lines that end every frequency-response text's heading: the delay taken out of
    the phase, in ms, and what the columns hold. */
juce::StringArray frequencyResponseColumnComments (double delayMs);

/** The energy-time curve as CSV: "time_ms,level_db", one row per sample, the time from time
    zero, the level in dB re the peak; an empty level for a zero sample. */
juce::String energyTimeCsv (const std::vector<float>& impulseResponse, int timeZeroIndex, double sampleRate);

/** Decay curves as CSV: "time_s" from each curve's own start, then one column per curve,
    "<name>_db" ("broadband_db", "1k_db"), in dB re the curve's start; a cell is empty past the
    end of its curve. Every curve has the same step. */
juce::String decayCurvesCsv (const std::vector<const BandAcoustics*>& curves);

/** The room's decay curves as CSV, broadband first, then its bands. */
juce::String decayCurvesCsv (const RoomAcoustics& room);
