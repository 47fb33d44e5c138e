#pragma once

#include "RoomAcoustics.h"

#include <juce_core/juce_core.h>

/** The room-acoustics figures as people read them, the same in the window and the terminal. */

/** A band as people read it: "63 Hz", "1.25 kHz". */
juce::String bandLabel (const BandAcoustics& acoustics);

/** A table for people: one row per band and one broadband, EDT, T20, T30, C50, C80, D50, Ts
    and, where measured, G; "-" for a missing figure and "*" after a doubtful one, with the reasons listed below. */
juce::StringArray roomTableLines (const RoomAcoustics& acoustics);

/** The same figures as CSV: a header row, then one row per band and one broadband; fixed
    decimals with '.', an empty cell for a missing figure. */
juce::String roomCsvText (const RoomAcoustics& acoustics);
