#pragma once

#include <vector>

/** A Butterworth band-pass filter between two edge frequencies, made by the bilinear transform
    with both edges pre-warped, so that they keep their -3 dB exactly at any sample rate, and run
    as second-order sections in double precision. */
class OctaveBandFilter
{
public:
    /** The order of the low-pass prototype: the band-pass has twice as many poles. Four keeps
        every octave and one-third-octave band within the class 1 limits of IEC 61260-1 with a
        margin, up to 10 kHz at 44.1 kHz. */
    static constexpr int prototypeOrder = 4;

    /** 0 < lowerEdgeHz < upperEdgeHz < sampleRate / 2. */
    OctaveBandFilter (double lowerEdgeHz, double upperEdgeHz, double sampleRate);

    /** The gain at frequencyHz (below half the sample rate), in dB. */
    double gainDbAt (double frequencyHz) const;

    /** x filtered backwards in time: the filter runs over the time-reversed signal, whose result
        is reversed back. The magnitude is that of a single pass, but the filter's own ringing
        now precedes each sound instead of following it, so that it cannot lengthen a decay. */
    std::vector<double> filteredBackwards (const std::vector<double>& x) const;

private:
    struct Section
    {
        double gain, a1, a2; // numerator gain * (1 - z^-2), denominator 1 + a1 z^-1 + a2 z^-2
    };

    double sampleRate;
    std::vector<Section> sections;
};
