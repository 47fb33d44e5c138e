#pragma once

#include "RoomAcoustics.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The room-acoustics figures as people read them, the same in the window and the terminal. */

/** A band as people read it: "63 Hz", "1.25 kHz". */
juce::String bandLabel (const BandAcoustics& acoustics);

/** One figure as the table shows it. */
struct RoomTableCell
{
    enum class Kind { sound, doubtful, missing };

    Kind kind = Kind::missing;
    juce::String text;   // "1.23", "1.23*" when doubtful, "-" when missing
    juce::String reason; // why it is doubtful or missing; empty for a sound figure
};

/** One band of the table, or the broadband figures. */
struct RoomTableRow
{
    juce::String band;                // "63 Hz", "Broadband"
    std::vector<RoomTableCell> cells; // one per figure, in the order of roomTableHeadings (acoustics)
};

/** "Room acoustics in octave bands (the response starts at 5.0 ms)" */
juce::String roomTableTitle (const RoomAcoustics& acoustics);

/** The figures' column headings, with their units: "EDT (s)", ..., "Ts (ms)", and "G (dB)"
    where the sound strength was measured. */
juce::StringArray roomTableHeadings (const RoomAcoustics& acoustics);

/** Every band, then the broadband figures. */
std::vector<RoomTableRow> roomTableRows (const RoomAcoustics& acoustics);

/** A table for people: one row per band and one broadband, EDT, T20, T30, C50, C80, D50, Ts
    and, where measured, G; "-" for a missing figure and "*" after a doubtful one, with the
    reasons listed below. */
juce::StringArray roomTableLines (const RoomAcoustics& acoustics);

/** The same figures as CSV: a header row, then one row per band and one broadband; fixed
    decimals with '.', an empty cell for a missing figure. */
juce::String roomCsvText (const RoomAcoustics& acoustics);
