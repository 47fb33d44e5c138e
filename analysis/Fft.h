#pragma once

#include "synthesis/ParallelSlices.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <complex>
#include <functional>
#include <vector>

struct fftw_plan_s;

/** The smallest even product of the primes 2, 3, 5 and 7 that is at least minimumSize: FFTW is
    fast on such sizes, and the next one is never far (a few percent above a power of two). */
int fastFftSize (int minimumSize);

/** An in-place real FFT of an even size n, in one buffer: n real samples, or the n / 2 + 1 bins
    of their spectrum, so a transform needs no second copy of the signal. Built for signals of
    tens of millions of samples, on every core. A single FFTW plan of that size fills twiddle
    tables as large as the signal itself, which costs as much memory again and, in page faults
    alone, a second per plan. Here the n / 2 complex pairs of samples are transformed as a
    matrix of rows and columns (the four-step algorithm): the plans, made
    with FFTW_ESTIMATE plus any wisdom found on the system, are those of the short rows and
    columns, and the twiddles between the steps are made on the fly. The bins stay in the order
    that this leaves them in, which saves a transposition: storage slot p holds bin binAt (p).
    Products and quotients of two spectra of the same size need no more than that. */
class RealFft
{
public:
    /** Throws std::bad_alloc when the memory cannot be had. The samples start undefined, so
        that filling them is their first touch: see fill(). */
    explicit RealFft (int evenSize);

    /** A transform that works in the caller's memory, storageSize (evenSize) doubles from storage,
        instead of a buffer of its own: the samples are whatever lies there. The memory must
        outlive the transform, which never frees it. */
    RealFft (int evenSize, double* storage);

    ~RealFft();

    /** The doubles a transform of this size works in: its samples, or its bins. */
    static size_t storageSize (int evenSize) { return 2 * (size_t) (evenSize / 2 + 1); }

    int size() const { return n; }
    int numBins() const { return m + 1; }

    double* samples() { return data; }
    std::complex<double>* bins() { return reinterpret_cast<std::complex<double>*> (data); }
    const std::complex<double>* bins() const { return reinterpret_cast<const std::complex<double>*> (data); }

    /** Sets the samples to x[0], x[1], ... (read backwards from x + count - 1 when reversed)
        and clears the rest, on every core. */
    void fill (const double* x, int count, bool reversed = false);

    /** Sets the samples to x and clears the rest, like fill, but gives x's memory back to the
        system as it goes, so that the samples never lie in memory twice: x's samples are lost
        (nearly all of them then read as zeros), its size unchanged. */
    void takeIn (std::vector<double>& x);

    /** Samples first to first + count - 1, zero where they lie outside samples 0 to end - 1.
        The buffer's memory goes back to the system as they are copied out, so that they never
        lie in memory twice: every sample is lost. */
    std::vector<double> moveOutSamples (juce::int64 first, int count, int end);

    /** The bin (0 to n / 2) that storage slot p holds. */
    int binAt (int p) const { return p == m ? m : p / columns + rows * (p % columns); }

    /** Calls fn (k, bin) once for every bin k, on every core, in an order that keeps both the
        slots read and anything written by bin number within the cache. */
    void visitBins (const std::function<void (int k, std::complex<double> bin)>& fn) const;

    /** Samples to spectrum. */
    void forward();

    using CombineCallback = std::function<void (int k, std::complex<double>& bin, std::complex<double> other)>;

    /** With the spectrum here, calls combine (k, bin, other) once for every bin k, on every
        core, where other is bin k of the spectrum at this size of the real signal x[0], ...,
        x[count - 1] (read backwards when reversed; count <= size()). That spectrum is never
        whole in memory, which spares a second buffer as large as this one: it is made a share
        at a time, each the bins of one residue modulo a divisor q of the rows and their mirror
        images, from x folded onto size() / q points. */
    void combineWithSpectrumOf (const float* x, int count, bool reversed, const CombineCallback& combine);

    /** The largest power (squared magnitude) among the bins of that spectrum, made the same way. */
    double largestPowerInSpectrumOf (const float* x, int count, bool reversed) const;

    /** Spectrum to samples, times n, like FFTW's own inverse. */
    void inverse();

private:
    int numShares() const;

    template <typename Fn>
    void forEachShareOfSpectrumOf (const float* x, int count, bool reversed, Fn&& fn) const;
    void splitHalves();
    void joinHalves();

    int n, m, rows, columns;
    double* data;
    bool ownsData;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};

//==============================================================================
/** A buffer for one in-place real transform of a RealFftPlan: size() samples, or the
    size() / 2 + 1 bins of their spectrum, in FFTW's own order (bin k in slot k). Aligned as
    FFTW's planner expects, so that every buffer of a size fits that size's plans. */
class FftBuffer
{
public:
    /** Throws std::bad_alloc when the memory cannot be had. The samples start undefined. */
    explicit FftBuffer (int evenSize);
    ~FftBuffer();

    int size() const { return n; }
    int numBins() const { return n / 2 + 1; }

    double* samples() { return data; }
    const double* samples() const { return data; }
    std::complex<double>* bins() { return reinterpret_cast<std::complex<double>*> (data); }
    const std::complex<double>* bins() const { return reinterpret_cast<const std::complex<double>*> (data); }

    /** Sets samples 0 to count - 1 to x[begin], x[begin + 1], ... (zero where that lies outside
        x), each times window[i] when a window is given, and clears the rest. */
    void fill (const std::vector<double>& x, int begin, int count, const double* window = nullptr);

private:
    int n;
    double* data;

    FftBuffer (const FftBuffer&) = delete;
    FftBuffer& operator= (const FftBuffer&) = delete;
};

/** The forward and inverse plans of in-place real transforms of one even size, for the many
    short transforms of slices and frames (long signals belong to RealFft). Each size's plans
    are made once for the whole program, on first use, with the planner's lock held, and kept:
    every later transform of that size only runs them. Running them is safe on any number of
    threads at once, each on a buffer of its own. */
class RealFftPlan
{
public:
    /** The plans of this even size. Throws std::bad_alloc when FFTW cannot make them. */
    static const RealFftPlan& ofSize (int evenSize);

    ~RealFftPlan();

    int size() const { return n; }

    /** Samples to spectrum. */
    void forward (FftBuffer& buffer) const;

    /** Spectrum to samples, times size(), like FFTW's own inverse; the bins are lost. */
    void inverse (FftBuffer& buffer) const;

private:
    explicit RealFftPlan (int evenSize);

    int n;
    fftw_plan_s* forwardPlan = nullptr;
    fftw_plan_s* inversePlan = nullptr;

    RealFftPlan (const RealFftPlan&) = delete;
    RealFftPlan& operator= (const RealFftPlan&) = delete;
};

/** Runs fn (index, buffer) for every index from 0 to count - 1, spread over the cores, each
    thread with a buffer of its own for transforms of the given size; the calls are independent
    of each other. */
template <typename Fn>
void forEachTransformInParallel (int count, int size, Fn&& fn)
{
    // A transform of 2^16 samples is worth a thread of its own already; counting larger ones as
    // that keeps the count of work within an int.
    forEachRowSliceInParallel (count, std::min (size, 1 << 16), [&] (int first, int end)
    {
        FftBuffer buffer (size);

        for (int index = first; index < end; ++index)
            fn (index, buffer);
    });
}
