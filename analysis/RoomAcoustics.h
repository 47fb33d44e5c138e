#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

/** Octaves from 63 Hz to 8 kHz, or one-third octaves from 50 Hz to 10 kHz. */
enum class BandSet
{
    octave,
    thirdOctave
};

/** "octave" or "third". */
juce::String toString (BandSet bands);

/** The band set named "octave" or "third" (case-insensitive); empty for any other name. */
std::optional<BandSet> bandSetFromString (const juce::String& name);

/** One filter band, with the base-10 exact mid-band frequency of IEC 61260-1 and its edges.
    (Not FrequencyBand: that name is the frequency range of FrequencyResponse.h.) */
struct FilterBand
{
    juce::String name;   // the nominal mid-band frequency: "50", "63", ..., "1k", "1.25k", ..., "10k"
    double nominalHz = 0.0;
    double centreHz = 0.0;
    double lowerEdgeHz = 0.0;
    double upperEdgeHz = 0.0;
};

/** The bands of a set, lowest first. */
std::vector<FilterBand> bandsOf (BandSet bands);

/** A single figure, or why the data cannot support it. */
struct RoomFigure
{
    std::optional<double> value;
    juce::String missingReason; // empty when value is set
};

/** A reverberation time from a least-squares line through a stretch of the decay curve. */
struct ReverberationTime
{
    std::optional<double> seconds;
    juce::String missingReason;  // empty when seconds is set
    juce::String warning;        // set where the figure stands but is doubtful (e.g. little headroom)
    double correlation = 0.0;    // of the line (close to -1 for a clean decay); 0 when there was no fit
    double dynamicRangeDb = 0.0; // from the curve's start down to the noise, in this band
};

/** Everything measured in one band (or over the whole band for the broadband figures). */
struct BandAcoustics
{
    FilterBand band;             // for the broadband figures: name "broadband", frequencies 0
    ReverberationTime edt;       // 0 to -10 dB, times 6
    ReverberationTime t20;       // -5 to -25 dB, times 3
    ReverberationTime t30;       // -5 to -35 dB, times 2
    RoomFigure c50Db;
    RoomFigure c80Db;
    RoomFigure d50;              // a fraction, 0 to 1
    RoomFigure centreTimeSeconds;
    RoomFigure energyDb;         // all of the band's energy (the sum of its squared samples, less
                                 // the noise, with the decay beyond the truncation point), in dB
                                 // re a unit impulse's at the response's sample rate
    RoomFigure strengthDb;       // sound strength G, where measureStrength has set it
    double startSeconds = 0.0;   // the band's time zero, from the file's first sample: the sound with
                                 // which its level first comes within 20 dB of its peak (ISO 3382-1)
    double peakToNoiseDb = 0.0;  // of the band's squared response, smoothed as Lundeby's method does
    double noiseLevelDb = 0.0;   // the band's noise, in dB re that peak; where the decay never
                                 // reached any noise, the level the decay had fallen to at the end
    double truncationSeconds = 0.0; // where the response meets the noise (Lundeby), after the start;
                                    // the end of the response where it never does

    /** The energy decay curve (Schroeder's backward integral, corrected for the energy cut off
        at the truncation point), in dB re its value at the start, one point every
        decayCurveStepSeconds from the start to the truncation point; never rising. */
    std::vector<float> decayCurveDb;
    double decayCurveStepSeconds = 0.001;
};

struct RoomAcoustics
{
    double sampleRate = 0.0;
    BandSet bandSet = BandSet::octave;
    double startSeconds = 0.0;       // the start of the broadband response (ISO 3382-1: the first
                                     // sample within 20 dB of the peak), from the file's first sample
    std::vector<BandAcoustics> bands; // in the order of bandsOf
    BandAcoustics broadband;
    juce::StringArray warnings;
    bool measuresStrength = false;   // set by measureStrength: each band's strengthDb is the figure
};

struct RoomAcousticsOrError
{
    std::optional<RoomAcoustics> acoustics;
    juce::String error; // empty when acoustics is set
};

/** Reverberation time, clarity, definition and centre time of a room's impulse response, per
    band and broadband. The whole response is filtered into each band, backwards in time, so that
    no filter's ringing lengthens a decay; each band then starts where its own level first comes
    within 20 dB of its peak, so that nothing before that moves its figures. The energy ratios
    count a band's energy by when the room sent it, wherever the filter's ringing moved it.
    Fails with a message for a response without signal, one shorter than 50 ms, and NaN or
    infinite samples. progress, if given, is called on the calling thread with the fraction
    done. Never throws: running out of memory becomes an error. */
RoomAcousticsOrError analyseRoom (const std::vector<float>& impulseResponse,
                                  double sampleRate,
                                  BandSet bands,
                                  const std::function<void (double progress)>& progress = {});

struct BroadbandAcousticsOrError
{
    std::optional<BandAcoustics> acoustics;
    juce::String error; // empty when acoustics is set
};

/** The broadband figures and decay curve alone, as analyseRoom measures them, for a response
    whose bands are not wanted. Fails as analyseRoom does. */
BroadbandAcousticsOrError analyseBroadband (const std::vector<float>& impulseResponse, double sampleRate);

//==============================================================================
/** The energy of ISO 3382-1's free-field reference for sound strength G: the same source's
    impulse response at 10 m in a free field, per band (in the order of bandsOf) and broadband,
    in dB as BandAcoustics::energyDb gives it. */
struct StrengthReference
{
    std::vector<RoomFigure> bandEnergyDb;
    RoomFigure broadbandEnergyDb;
};

/** The reference that a free-field response measured at distanceMetres gives, brought to 10 m
    by the inverse-square law; its bands are those it was analysed in. */
StrengthReference strengthReferenceOf (const RoomAcoustics& freeField, double distanceMetres = 10.0);

/** A reference of the same energy in every band and broadband. */
StrengthReference strengthReferenceAt (double energyDb, BandSet bands);

/** Sound strength G = 10 lg (E / E10), the room's energy over the free-field reference's at 10 m,
    per band and broadband; missing, with the reason, where either energy is. The reference
    must hold the room's bands. */
void measureStrength (RoomAcoustics& room, const StrengthReference& reference);
