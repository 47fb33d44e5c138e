#pragma once

#include "FrequencyResponse.h"

#include <juce_core/juce_core.h>

#include <complex>
#include <functional>
#include <optional>
#include <vector>

/** A frequency-dependent factor that every response of an analysis is multiplied by, to take
    out what the measuring chain (a microphone, an interface) adds to the system measured. */
struct ResponseCorrection
{
    juce::String name;  // "the microphone calibration", as warnings name it
    FrequencyBand range; // where the correction is known; outside, its end values hold
    std::function<std::complex<double> (double frequencyHz)> factorAt;
};

/** Multiplies an impulse response, sampled at sampleRate, by the corrections in the frequency
    domain. It is zero-padded to twice its length first, so that what the corrections spread
    in time does not wrap onto the response. */
void applyCorrections (std::vector<double>& impulseResponse, double sampleRate, const std::vector<ResponseCorrection>& corrections);

/** The response of a measurement microphone as its calibration file gives it: gains (and
    phases, when the file has them) at ascending frequencies. */
struct MicrophoneCalibration
{
    std::vector<double> frequenciesHz;
    std::vector<double> gainsDb;
    std::vector<double> phasesDegrees; // empty when the file gives none
    std::optional<double> sensitivity; // the figure of a "Sens Factor =-1.2dB" line
    juce::String sensitivityUnit;      // as written after it: "dB", "dBFS", or empty

    FrequencyBand range() const { return { frequenciesHz.front(), frequenciesHz.back() }; }

    /** The microphone's own response at a frequency, interpolated linearly over log frequency
        between the file's points and held at its ends. For a single look-up: each makes the
        log-frequency table again. */
    std::complex<double> responseAt (double frequencyHz) const;
};

struct MicrophoneCalibrationOrError
{
    std::optional<MicrophoneCalibration> calibration;
    juce::String error; // "<source> line 7: ...", empty when calibration is set
};

/** Reads the plain-text format that measurement microphones come with: one point a line, its
    frequency in Hz, gain in dB and optional phase in degrees, separated by spaces, tabs or
    commas; lines starting with *, ;, # or " are comments; a line with a sensitivity
    ("Sens Factor =-1.23dB", "SENS:-35.2 dBFS") may stand anywhere. Frequencies must rise.
    Errors start with source, the file's name. */
MicrophoneCalibrationOrError parseMicrophoneCalibration (const juce::String& text, const juce::String& source);

/** The same from a file; a file too large to be a calibration, or one holding binary data, is
    refused before it is read as text. Errors start with the file's path. */
MicrophoneCalibrationOrError readMicrophoneCalibration (const juce::File& file);

/** The correction that divides the microphone's response out. */
ResponseCorrection correctionFor (const MicrophoneCalibration& calibration);

struct ResponseCorrectionOrError
{
    std::optional<ResponseCorrection> correction;
    juce::String error; // empty when correction is set
};

/** The correction that divides out an audio interface's own response, measured as the impulse
    response of a loopback (an output wired straight to an input). Its delay is left in: the
    response is taken relative to its peak, so that latencies still count from the played
    sweep. Its valid band is where its level stays within 20 dB of its median; outside, the
    division lifts by at most those 20 dB, so that the noise and the band edges of the
    loopback measurement are not lifted without bound. Fails for a response that holds no
    samples, non-finite ones, or only zeros. */
ResponseCorrectionOrError interfaceCorrectionFor (const std::vector<double>& loopbackResponse, double sampleRate);
