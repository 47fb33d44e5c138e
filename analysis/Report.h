#pragma once

#include "Deconvolution.h"
#include "Gating.h"
#include "Recording.h"
#include "RoomAcoustics.h"

#include <juce_core/juce_core.h>

/** The figures, tables, warnings and notes of an analysis as a JSON object (for juce::JSON),
    without the sample data of the responses. Times in seconds, levels in dB, frequencies in Hz;
    a figure that does not exist (e.g. the first clipped sample of an unclipped recording) is
    null. */
juce::var toJson (const ImpulseResponseAnalysis& analysis);

/** Reads the fields of a report, keeping the first problem: the first field missing or of
    the wrong kind says what is wrong with the whole. A field that fails reads as 0 or empty. */
class ReportReader
{
public:
    /** Empty while every field read was there and of its kind. */
    const juce::String& problem() const { return error; }

    double number (const juce::var& object, const char* field);
    int integer (const juce::var& object, const char* field);
    std::optional<double> optionalNumber (const juce::var& object, const char* field); // null: none
    bool boolean (const juce::var& object, const char* field);
    juce::String text (const juce::var& object, const char* field);
    std::vector<double> numbers (const juce::var& object, const char* field); // null elements: NaN
    juce::StringArray texts (const juce::var& object, const char* field);
    const juce::var& object (const juce::var& parent, const char* field);

private:
    static bool isNumber (const juce::var& value);
    static const juce::var& member (const juce::var& object, const char* field);
    void failed (const char* field, const char* expected);

    juce::String error;
};

/** Reads back what toJson (analysis) wrote: every field of the analysis but the samples of its
    responses, which the report does not hold. Fails with a message that names the first field
    missing or of the wrong kind, for a report that is damaged or not one. */
AnalysisOrError analysisFromJson (const juce::var& json);

/** The gate as applied, where it opens, peaks and closes (seconds from time zero), the lowest
    valid frequency, the notes and the gated frequency response. */
juce::var toJson (const GatedResponse& gated);

/** The file a recording came from, its sample rate, channels, length and sample format. */
juce::var toJson (const juce::File& file, const Recording& recording);

/** Every figure of the room acoustics, per band and broadband, with the reason for each missing
    one (its value null) and the warning of each doubtful one; without the decay curves, which
    are for the pictures. Times in seconds, levels in dB, D50 as a fraction; the band's energy
    always, sound strength G where it was measured. */
juce::var toJson (const RoomAcoustics& acoustics);

/** The clock drift as the figures print it: "+100.0 ppm (± 0.1), corrected", or why there is none. */
juce::String clockDriftText (const Figures& figures);

/** value to the given decimals, in C-locale form, without the minus sign of a value that
    rounds to zero: 1.250, 0.0. */
juce::String fixedText (double value, int decimals);

/** A CSV cell: value as fixedText gives it, or empty for a missing or non-finite value. */
juce::String csvNumber (std::optional<double> value, int decimals);
