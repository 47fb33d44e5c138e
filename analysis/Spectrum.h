#pragma once

#include "Fft.h"

#include <vector>

/** The powers of a spectrum's bins 0, 1, ... binWidthHz apart, summed up, so that the mean over
    any band costs two look-ups: the means that a logarithmic frequency grid asks of a
    spectrum. */
class BinPowers
{
public:
    /** powers holds the power of every bin; with room for one more element, no copy is made. */
    BinPowers (std::vector<double> powers, double binWidthHz);

    /** Mean power of the bins in [lowHz, highHz); between two bins, the power interpolated at
        the centre of the cell. */
    double meanPower (double lowHz, double highHz) const;

    /** Mean power over the cell of the 1/48-octave grid centred on centreHz. */
    double cellPower (double centreHz) const;

    int numBins() const { return (int) cumulativePower.size() - 1; }

private:
    double binOf (double frequencyHz) const { return frequencyHz / binWidthHz; }
    double interpolatedPower (double bin) const;

    double powerOf (int k) const { return cumulativePower[(size_t) k + 1] - cumulativePower[(size_t) k]; }

    double binWidthHz;
    std::vector<double> cumulativePower; // sum of the powers of bins [0, k)
};

/** The spectrum of a stretch of an impulse response, zero-padded so that the bins lie at least
    twice as densely as the stretch needs, with the means that a logarithmic frequency
    grid asks of it: power over a cell of the grid, phase at a frequency. */
class Spectrum
{
public:
    /** Whether phaseAt is wanted: unwrapping costs an arc tangent for every bin. */
    enum class Phase { unwrapped, notNeeded };

    /** samples' own time zero lies at timeZeroIndex; phases are taken relative to it. Taken
        by value and given up as the transform takes them in, so that a long stretch moved in
        never lies in memory twice; where their vector has the room (see roomFor), the
        transform runs in its memory instead, which spares the copy and as much fresh memory. */
    Spectrum (std::vector<double> samples, double timeZeroIndex, double sampleRate, Phase phase = Phase::unwrapped);

    /** The capacity that a vector of numSamples samples needs for its spectrum's transform to
        run in its own memory. */
    static size_t roomFor (int numSamples);

    /** Mean power of the bins in [lowHz, highHz). */
    double meanPower (double lowHz, double highHz) const { return powers.meanPower (lowHz, highHz); }

    /** Mean power over the cell of the 1/48-octave grid centred on centreHz. */
    double cellPower (double centreHz) const { return powers.cellPower (centreHz); }

    /** Unwrapped phase at a frequency, relative to time zero, interpolated between bins; only
        for a spectrum made with Phase::unwrapped. */
    double phaseAt (double frequencyHz) const;

    /** The stretch shifted by a fraction of a sample, x (t + shift), as many samples as it had. */
    std::vector<double> shiftedSamples (double shift) const;

private:
    int numSamples;
    double binWidthHz;
    std::vector<double> storage;          // the samples' own vector, where the transform runs in it
    RealFft transform;                    // the bins, in the transform's own order
    BinPowers powers;
    std::vector<double> unwrappedPhase;   // relative to time zero
};
