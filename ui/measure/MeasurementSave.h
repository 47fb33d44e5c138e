#pragma once

#include "MeasureHost.h"
#include "analysis/ResponseAverage.h"
#include "analysis/RoomAcoustics.h"
#include "measurement/Measurement.h"
#include "output/NumberedFileSet.h"
#include "plots/PlotImage.h"

/** What an average was made of. */
struct AverageOrigin
{
    ResponseAveraging averaging = ResponseAveraging::power;
    juce::StringArray names; // of the measurements averaged
};

/** A finished measurement with what it was measured with: the snapshot of the sweep, the
    device and the settings. Never modified once made, so a save may share it. A measurement
    read back from its files has no sweep result, only its parameters, and no recording; an
    average has no device, settings or takes, but its origin. */
struct MeasuredResult
{
    SweepSnapshot sweep;
    juce::String deviceName;
    MeasurementSettings settings;
    MeasurementResult result;
    std::optional<AverageOrigin> average;
};

/** Pictures rendered for their files, by the name that their files carry. */
using RenderedPictures = std::vector<std::pair<juce::String, juce::Image>>;

/** The files that Save writes for measured: <name>_ir.wav (32-bit float),
    <name>_recording.wav (when there is a recording), <name>_report.json and <name>_<picture>.png. The writers read from
    measured and room, which must outlive them. */
std::vector<SetFile> measurementFiles (const MeasuredResult& measured,
                                       const std::optional<RoomAcoustics>& room,
                                       const RenderedPictures& pictures);

/** The report: the sweep, the device and channels, the takes and time reference, the
    analysis's figures, tables, warnings and notes (analysis/Report.h), and the room acoustics
    when there are any. An average has its origin in place of the device, channels and takes. */
juce::var measurementReportJson (const MeasuredResult& measured, const std::optional<RoomAcoustics>& room);
