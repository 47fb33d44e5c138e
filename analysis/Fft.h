#pragma once

#include <complex>
#include <functional>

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
    ~RealFft();

    int size() const { return n; }
    int numBins() const { return m + 1; }

    double* samples() { return data; }
    std::complex<double>* bins() { return reinterpret_cast<std::complex<double>*> (data); }
    const std::complex<double>* bins() const { return reinterpret_cast<const std::complex<double>*> (data); }

    /** Sets the samples to x[0], x[1], ... (read backwards from x + count - 1 when reversed)
        and clears the rest, on every core. */
    void fill (const double* x, int count, bool reversed = false);

    /** The bin (0 to n / 2) that storage slot p holds. */
    int binAt (int p) const { return p == m ? m : p / columns + rows * (p % columns); }

    /** Calls fn (k, bin) once for every bin k, on every core, in an order that keeps both the
        slots read and anything written by bin number within the cache. */
    void visitBins (const std::function<void (int k, std::complex<double> bin)>& fn) const;

    /** Samples to spectrum. */
    void forward();

    /** Spectrum to samples, times n, like FFTW's own inverse. */
    void inverse();

private:
    void transformColumns (int sign);
    void transformRows (int sign);
    void twiddle (int sign);
    void splitHalves();
    void joinHalves();

    std::complex<double>& at (int row, int column) { return bins()[(size_t) row * (size_t) columns + (size_t) column]; }

    int n, m, rows, columns;
    double* data;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};
