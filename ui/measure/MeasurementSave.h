#pragma once

#include "MeasureHost.h"
#include "analysis/Gating.h"
#include "analysis/ResponseAverage.h"
#include "analysis/RoomAcoustics.h"
#include "measurement/InputCalibrations.h"
#include "measurement/Measurement.h"
#include "output/NumberedFileSet.h"
#include "plots/PlotImage.h"

#include <functional>
#include <memory>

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
    AppliedCalibration calibration; // none for one read back or averaged

    /** A set read back: its report's records of the microphone's and the interface's
        corrections, which its response holds already, so that saving it again keeps them. */
    juce::var microphoneRecord, interfaceRecord;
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
    analysis's figures, tables, warnings and notes (analysis/Report.h), the room acoustics
    when there are any, and the calibrations applied, as the command line's report records
    them, with the response in dB SPL once the level is calibrated. An average has its origin in place of the device, channels and takes. */
juce::var measurementReportJson (const MeasuredResult& measured, const std::optional<RoomAcoustics>& room);

/** A set of files and the name that they share. */
struct NamedFileSet
{
    juce::String name;
    std::vector<SetFile> files;
};

/** The files that Export writes for measured, named after what the user typed: the frequency
    response as text (analysis/ResponseExport.h; in dB SPL once the level is calibrated), .txt when the name typed ends so and .frd
    otherwise, and beside it <name>_etc.csv and <name>_decay.csv, the decay curves of room's
    bands, or the broadband one alone when there are no room acoustics. With a gated response,
    that is the frequency response written, its heading naming the gate. The writers read from
    measured, room and gated, which must outlive them. */
NamedFileSet exportedDataFiles (const MeasuredResult& measured,
                                const std::optional<RoomAcoustics>& room,
                                const juce::String& typedName,
                                const std::optional<GatedResponse>& gated);

/** The one file of a picture saved on its own: <name>.png, whether or not the name typed ends so. */
NamedFileSet pictureFile (const juce::Image& picture, const juce::String& typedName);

/** One of the window's saves: what it writes and how the window speaks of it. Made at the
    click from what is shown then, so that a later measurement does not change it; shared by
    the dialogs and the worker that writes. */
struct SaveRequest
{
    juce::File suggested; // offered by the save dialog

    /** The set for the name typed; called on the message thread and on the writing worker. */
    std::function<NamedFileSet (const juce::String& typedName)> filesNamed;

    juce::String filesNoun; // "the measurement's files", as in "Not saved: give ... a name."
    juce::String setNoun;   // "Files of a measurement", as in the question before replacing
    juce::String action;    // "Saving the measurement", logged as it starts and when it fails
    juce::String doneLine;  // "Measurement saved:", logged before the names of the files written
};

using SharedSaveRequest = std::shared_ptr<const SaveRequest>;

/** Save: the set of measurementFiles(). */
SharedSaveRequest measurementSaveRequest (std::shared_ptr<const MeasuredResult> measured,
                                          std::optional<RoomAcoustics> room,
                                          RenderedPictures pictures,
                                          const juce::File& suggested);

/** Export: the set of exportedDataFiles(). */
SharedSaveRequest dataExportRequest (std::shared_ptr<const MeasuredResult> measured,
                                     std::optional<RoomAcoustics> room,
                                     const juce::File& suggested,
                                     std::optional<GatedResponse> gated = {});

/** Save plot as PNG: one rendered picture. */
SharedSaveRequest pictureSaveRequest (juce::Image picture, const juce::File& suggested);

/** The question before replacing the files of request's set name in folder. */
juce::String replaceQuestion (const SaveRequest& request, const NamedFileSet& set, const juce::File& folder);
