#pragma once

#include "analysis/Deconvolution.h"
#include "analysis/Gating.h"
#include "analysis/RoomAcoustics.h"
#include "cli/StagedFiles.h"
#include "plots/DistortionPlot.h"
#include "synthesis/SweepParameters.h"

#include <optional>
#include <vector>

/** One analysed channel of the recording. */
struct ChannelAnalysis
{
    int channelNumber = 1; // counted from 1
    ImpulseResponseAnalysis analysis;
    std::optional<RoomAcoustics> room; // of the impulse response, when asked for
    std::optional<GatedResponse> gated; // of the impulse response, when a gate is given
};

/** The sample formats of written responses, by name: float32, pcm24, pcm16. */
const std::vector<std::pair<juce::String, BitDepth>>& responseFormats();

juce::String responseFormatName (BitDepth format);

/** The files that the command line asks for. */
struct OutputRequest
{
    std::optional<juce::File> impulseResponseFile;
    BitDepth format = BitDepth::Float32;
    bool harmonicFiles = false;              // beside the impulse response file
    juce::String plotPrefix;                 // empty: no plots
    std::optional<juce::File> responseExportFile; // the frequency response as text (.frd or .txt)
    juce::String csvPrefix;                  // empty: no CSV files of the curves
    DistortionScale distortionScale = DistortionScale::decibels;
};

/** The files staged for one channel. */
struct ChannelFiles
{
    juce::File impulseResponse; // juce::File() when none was asked for
    juce::Array<juce::File> harmonicResponses;
    juce::Array<juce::File> plots;
    juce::File responseExport; // juce::File() when none was asked for
    juce::Array<juce::File> csvFiles;
};

struct MeasurementFiles
{
    double gainDb = 0.0; // applied to every response written as PCM
    std::vector<ChannelFiles> channels;
};

/** The file with tag put before its extension: IR.wav -> IR_ch2.wav. */
juce::File taggedSibling (const juce::File& file, const juce::String& tag);

/** PREFIX<tag>_<kind>.png, PREFIX relative to the current folder. */
juce::File plotFile (const juce::String& prefix, const juce::String& tag, const juce::String& kind);

/** PREFIX<tag>_<kind>.csv, PREFIX relative to the current folder. */
juce::File csvFile (const juce::String& prefix, const juce::String& tag, const juce::String& kind);

/** Stages the impulse responses, harmonic responses, plots, frequency-response text and CSV
    files that request asks for, for every channel, with the room-acoustics and gating plots of
    each channel that has them. With more than one channel, each file name carries the channel:
    IR_ch2.wav, IR_ch2_h3.wav, PREFIX_ch2_etc.png. Responses written as PCM are all scaled by
    one gain, so that the loudest peaks at -1 dBFS and the channels keep their levels against
    each other. The text files name source (the recording) in their heading. Throws RunError
    for a curve that cannot be measured. */
MeasurementFiles stageMeasurementFiles (StagedFiles& staged,
                                        const OutputRequest& request,
                                        const std::vector<ChannelAnalysis>& channels,
                                        const juce::File& source);

/** The kinds of plot drawn of a response, PREFIX_<kind>.png: etc, magnitude, distortion. */
const juce::StringArray& responsePlotKinds();

/** The kinds of plot drawn with a gate: gated (the gated magnitude), waterfall (its cumulative
    spectral decay) and spectrogram (of the whole response). */
const juce::StringArray& gatedPlotKinds();

/** The kinds of CSV file of --csv, PREFIX_<kind>.csv: etc (the energy-time curve) and decay
    (the decay curves, broadband and, with the room acoustics, per band). */
const juce::StringArray& csvKinds();

/** The kinds of plot drawn of its room acoustics: decay, reverberation. */
const juce::StringArray& roomPlotKinds();

/** Stages PREFIX<tag>_decay.png (the energy decay curves) and PREFIX<tag>_reverberation.png
    (T20, T30 and EDT against frequency), PREFIX relative to the current folder, and adds them
    to plots. */
void stageRoomPlots (StagedFiles& staged,
                     const juce::String& prefix,
                     const juce::String& tag,
                     const RoomAcoustics& acoustics,
                     juce::Array<juce::File>& plots);
