#pragma once

#include "MeasureHost.h"
#include "analysis/RoomAcoustics.h"
#include "measurement/Measurement.h"
#include "output/NumberedFileSet.h"
#include "plots/PlotImage.h"

/** A finished measurement with what it was measured with: the snapshot of the sweep, the
    device and the settings. Never modified once made, so a save may share it. */
struct MeasuredResult
{
    SweepSnapshot sweep;
    juce::String deviceName;
    MeasurementSettings settings;
    MeasurementResult result;
};

/** Pictures rendered for their files, by the name that their files carry. */
using RenderedPictures = std::vector<std::pair<juce::String, juce::Image>>;

/** The files that Save writes for measured: <name>_ir.wav (32-bit float),
    <name>_recording.wav, <name>_report.json and <name>_<picture>.png. The writers read from
    measured and room, which must outlive them. */
std::vector<SetFile> measurementFiles (const MeasuredResult& measured,
                                       const std::optional<RoomAcoustics>& room,
                                       const RenderedPictures& pictures);

/** The report: the sweep, the device and channels, the takes and time reference, the
    analysis's figures, tables, warnings and notes (analysis/Report.h), and the room acoustics
    when there are any. */
juce::var measurementReportJson (const MeasuredResult& measured, const std::optional<RoomAcoustics>& room);
