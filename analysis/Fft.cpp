#include "Fft.h"

#include "synthesis/HugePages.h"
#include "synthesis/ParallelSlices.h"

#include <juce_core/juce_core.h>

#include <fftw3.h>

#if JUCE_LINUX
 #include <sys/mman.h>
 #include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace
{
using Complex = std::complex<double>;

// Below this many samples a second thread costs more than it saves.
constexpr int smallestThreadedSize = 1 << 16;

// Another spectrum is combined with a RealFft's in at most this many shares: each share more
// takes a smaller buffer but one more pass over the signal, to fold it.
constexpr int mostShares = 16;

// FFTW's planner is not thread-safe.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

/** Wisdom that someone measured earlier speeds up FFTW_ESTIMATE plans; none is ever made here,
    as measuring would take seconds on the sizes of long recordings. */
void importWisdom()
{
    fftw_import_system_wisdom();

    const auto userWisdom = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile ("Arvenstrom/fftw-wisdom");

    if (userWisdom.existsAsFile())
        fftw_import_wisdom_from_filename (userWisdom.getFullPathName().toRawUTF8());
}

/** Sets FFTW up once; the caller holds the planner lock. */
void prepareFftw()
{
    static bool prepared = false;

    if (! prepared)
    {
        fftw_init_threads();
        fftw_make_planner_thread_safe();
        importWisdom();
        prepared = true;
    }
}

int threadsFor (int size)
{
    return size < smallestThreadedSize ? 1 : (int) std::max (1u, std::thread::hardware_concurrency());
}

/** Plans under the lock, runs, and destroys the plan again. */
template <typename MakePlan>
void runOnce (int size, MakePlan&& makePlan)
{
    fftw_plan plan;

    {
        const std::scoped_lock lock (plannerLock());
        prepareFftw();
        fftw_plan_with_nthreads (threadsFor (size));
        plan = makePlan();
    }

    if (plan == nullptr)
        throw std::bad_alloc();

    fftw_execute (plan);

    const std::scoped_lock lock (plannerLock());
    fftw_destroy_plan (plan);
}

bool isSmooth (int n)
{
    for (const int prime : { 2, 3, 5, 7 })
        while (n % prime == 0)
            n /= prime;

    return n == 1;
}

/** A buffer of doubles from FFTW's aligned allocator, on huge pages where it is large. */
double* allocate (size_t count)
{
    auto* data = static_cast<double*> (fftw_malloc (sizeof (double) * count));

    if (data == nullptr)
        throw std::bad_alloc();

    adviseHugePages (data, sizeof (double) * count);
    return data;
}

/** Gives the whole pages among count doubles from begin back to the system; they then read as
    zeros. Only advice where the system has no such call. */
void releasePages ([[maybe_unused]] double* begin, [[maybe_unused]] size_t count)
{
   #if JUCE_LINUX
    const auto pageSize = (std::uintptr_t) sysconf (_SC_PAGESIZE);
    const auto first = ((std::uintptr_t) begin + pageSize - 1) & ~(pageSize - 1);
    const auto end = ((std::uintptr_t) (begin + count)) & ~(pageSize - 1);

    if (end > first)
        madvise ((void*) first, end - first, MADV_DONTNEED);
   #endif
}

/** Where a chunk of samples of x from index i on ends: at most half a megabyte on, and never past
    end. Chunks end on boundaries of that size in memory, which are page boundaries too, so that
    giving each chunk's pages back once it is done leaves no page half-used behind. */
juce::int64 chunkEnd (const double* x, juce::int64 i, juce::int64 end)
{
    constexpr std::uintptr_t chunkBytes = 1 << 19;
    const auto address = (std::uintptr_t) (x + i);
    const auto boundary = (address + chunkBytes) & ~(chunkBytes - 1);
    return std::min (end, i + (juce::int64) ((boundary - address) / sizeof (double)));
}

/** e^(-2 pi i numerator / denominator), with the angle reduced exactly first. */
Complex unitRoot (long long numerator, long long denominator)
{
    const auto reduced = numerator % denominator;
    return std::polar (1.0, -juce::MathConstants<double>::twoPi * (double) reduced / (double) denominator);
}

/** The divisor of m nearest below its cube root. Few rows make the strided column transforms
    short, so that a block of columns stays in the cache while FFTW runs them side by side,
    while the long rows lie contiguous in memory: on tens of millions of samples this runs at
    twice the speed of a square matrix. */
int rowsFor (int m)
{
    for (auto rows = (int) std::cbrt ((double) m); rows > 1; --rows)
        if (m % rows == 0)
            return rows;

    return 1;
}

void transformColumns (Complex* data, int rows, int columns, int sign)
{
    runOnce (2 * rows * columns, [=]
    {
        auto* x = reinterpret_cast<fftw_complex*> (data);
        return fftw_plan_many_dft (1, &rows, columns, x, nullptr, columns, 1, x, nullptr, columns, 1, sign, FFTW_ESTIMATE);
    });
}

void transformRows (Complex* data, int rows, int columns, int sign)
{
    runOnce (2 * rows * columns, [=]
    {
        auto* x = reinterpret_cast<fftw_complex*> (data);
        return fftw_plan_many_dft (1, &columns, rows, x, nullptr, 1, columns, x, nullptr, 1, columns, sign, FFTW_ESTIMATE);
    });
}

/** Multiplies element (r, c) by e^(sign 2 pi i r c / (rows columns)). Each row's powers come
    from two short tables, of e^(.. r a) and of e^(.. r s b) for c = a + s b, so every factor is
    the product of two exactly computed roots rather than the end of a long recurrence. */
void twiddle (Complex* data, int rows, int columns, int sign)
{
    const auto m = (long long) rows * columns;
    const auto step = (int) std::ceil (std::sqrt ((double) columns));

    forEachRowSliceInParallel (rows, columns, [=] (int firstRow, int endRow)
    {
        std::vector<Complex> fine ((size_t) step), coarse ((size_t) (columns / step + 1));

        for (int r = firstRow; r < endRow; ++r)
        {
            for (size_t a = 0; a < fine.size(); ++a)
                fine[a] = unitRoot (-sign * (long long) r * (long long) a, m);

            for (size_t b = 0; b < coarse.size(); ++b)
                coarse[b] = unitRoot (-sign * (long long) r * step * (long long) b, m);

            auto* row = data + (size_t) r * (size_t) columns;

            for (int c = 0; c < columns; ++c)
                row[c] *= fine[(size_t) (c % step)] * coarse[(size_t) (c / step)];
        }
    });
}

/** g[t] = W^(j t) sum_a x[t + P a] e^(-2 pi i j a / q) for t < P, where P = size / q and
    W = e^(-2 pi i / size): the DFT of these P points holds bins j, j + q, j + 2q, ... of the DFT
    of x at that size. The powers of W come from two short tables, as in twiddle. */
void foldOntoShare (Complex* g, int P, int j, int q, const float* x, int count, bool reversed)
{
    const auto size = (long long) P * q;
    const auto step = (int) std::ceil (std::sqrt ((double) P));
    std::vector<Complex> shareRoots ((size_t) q), fine ((size_t) step), coarse ((size_t) (P / step + 1));

    for (int a = 0; a < q; ++a)
        shareRoots[(size_t) a] = unitRoot ((long long) j * a, q);

    for (int u = 0; u < step; ++u)
        fine[(size_t) u] = unitRoot ((long long) j * u, size);

    for (size_t v = 0; v < coarse.size(); ++v)
        coarse[v] = unitRoot ((long long) j * step * (long long) v, size);

    forEachSliceInParallel (P, [&] (int begin, int end)
    {
        for (int t = begin; t < end; ++t)
        {
            Complex sum;
            size_t a = 0;

            for (auto index = (long long) t; index < count; index += P)
                sum += (double) (reversed ? x[count - 1 - index] : x[index]) * shareRoots[a++];

            g[t] = sum * fine[(size_t) (t % step)] * coarse[(size_t) (t / step)];
        }
    });
}

/** The complex DFT of rows x columns points in place, by the four-step algorithm: the input in
    natural order, the output with bin r + rows c in slot (r, c) of the row-major matrix. The
    inverse (sign FFTW_BACKWARD) takes that layout back to natural order. */
void transformFourStep (Complex* x, int rows, int columns, int sign)
{
    if (sign == FFTW_FORWARD)
    {
        transformColumns (x, rows, columns, sign);
        twiddle (x, rows, columns, sign);
        transformRows (x, rows, columns, sign);
    }
    else
    {
        transformRows (x, rows, columns, sign);
        twiddle (x, rows, columns, sign);
        transformColumns (x, rows, columns, sign);
    }
}
} // namespace

int fastFftSize (int minimumSize)
{
    auto n = std::max (2, minimumSize + (minimumSize & 1));

    while (! isSmooth (n))
        n += 2;

    return n;
}

//==============================================================================
RealFft::RealFft (int evenSize)
    : RealFft (evenSize, allocate (storageSize (evenSize)))
{
    ownsData = true;
}

RealFft::RealFft (int evenSize, double* storage)
    : n (evenSize), m (evenSize / 2), rows (rowsFor (m)), columns (m / rows), data (storage), ownsData (false)
{
    jassert (n % 2 == 0);
}

RealFft::~RealFft()
{
    if (ownsData)
        fftw_free (data);
}

void RealFft::fill (const double* x, int count, bool reversed)
{
    jassert (count <= n);
    auto* samples = data;

    forEachSliceInParallel (2 * (m + 1), [=] (int begin, int end)
    {
        for (int i = begin; i < end; ++i)
            samples[i] = i >= count ? 0.0 : reversed ? x[count - 1 - i] : x[i];
    });
}

void RealFft::takeIn (std::vector<double>& x)
{
    // A chunk at a time: the copy stays in the cache, and memory never holds much of both.
    const auto count = (int) x.size();
    jassert (count <= n);
    auto* source = x.data();
    auto* samples = data;

    forEachSliceInParallel (count, [=] (int begin, int end)
    {
        for (juce::int64 i = begin, next; i < end; i = next)
        {
            next = chunkEnd (source, i, end);
            std::copy (source + i, source + next, samples + i);
            releasePages (source + i, (size_t) (next - i));
        }
    });

    std::fill (samples + count, samples + 2 * (m + 1), 0.0);
}

std::vector<double> RealFft::moveOutSamples (juce::int64 first, int count, int end)
{
    jassert (end <= n);
    const auto begin = std::clamp<juce::int64> (first, 0, end);
    const auto stop = std::clamp<juce::int64> (first + count, begin, end);
    releasePages (data, (size_t) begin);
    releasePages (data + stop, (size_t) (2 * (m + 1) - stop));

    auto moved = vectorOnHugePages<double> ((size_t) std::max (0, count));
    moved.resize ((size_t) std::max (0, count));
    for (juce::int64 i = begin, next; i < stop; i = next)
    {
        next = chunkEnd (data, i, stop);
        std::copy (data + i, data + next, moved.begin() + (i - first));
        releasePages (data + i, (size_t) (next - i));
    }

    return moved;
}

void RealFft::visitBins (const std::function<void (int, Complex)>& fn) const
{
    // A transposition, in blocks of a few columns: bin by bin, every read or every write
    // would miss the cache.
    constexpr int blockWidth = 16;
    const auto* slots = reinterpret_cast<const Complex*> (data);
    const auto numBlocks = (columns + blockWidth - 1) / blockWidth;

    forEachRowSliceInParallel (numBlocks, rows * blockWidth, [&] (int firstBlock, int endBlock)
    {
        for (int block = firstBlock; block < endBlock; ++block)
        {
            const auto firstColumn = block * blockWidth;
            const auto endColumn = std::min (columns, firstColumn + blockWidth);

            for (int r = 0; r < rows; ++r)
                for (int c = firstColumn; c < endColumn; ++c)
                    fn (r + rows * c, slots[(size_t) r * (size_t) columns + (size_t) c]);
        }
    });

    fn (m, slots[m]);
}

int RealFft::numShares() const
{
    for (auto q = std::min (rows, mostShares); q > 1; --q)
        if (rows % q == 0)
            return q;

    return 1;
}

/** Calls fn (j, share) for the shares j = 0 to q / 2 of x's spectrum in turn. Share j holds,
    in the four-step layout of a transform of rows / q by 2 columns points, bin
    r' + (rows / q) c' of the folded signal's DFT, which is bin k = j + q r' + rows c' of x's:
    for c' < columns, bin c' of row j + q r' of this spectrum; beyond, the mirror image of a bin
    of row rows - (j + q r'), read backwards. These shares hold every bin: the mirror images of
    shares 0 and q / 2 fall on their own rows, and share j's on those of share q - j. */
template <typename Fn>
void RealFft::forEachShareOfSpectrumOf (const float* x, int count, bool reversed, Fn&& fn) const
{
    jassert (count <= n);
    const auto q = numShares();
    const auto shareRows = rows / q;
    const auto shareColumns = 2 * columns;
    const auto shareSize = shareRows * shareColumns;
    const std::unique_ptr<double, decltype (&fftw_free)> storage (allocate (2 * (size_t) shareSize), fftw_free);
    auto* share = reinterpret_cast<Complex*> (storage.get());

    for (int j = 0; j <= q / 2; ++j)
    {
        foldOntoShare (share, shareSize, j, q, x, count, reversed);
        transformFourStep (share, shareRows, shareColumns, FFTW_FORWARD);
        fn (j, static_cast<const Complex*> (share));
    }
}

void RealFft::combineWithSpectrumOf (const float* x, int count, bool reversed, const CombineCallback& combine)
{
    const auto q = numShares();
    const auto shareColumns = 2 * columns;
    auto* spectrum = bins();

    forEachShareOfSpectrumOf (x, count, reversed, [&] (int j, const Complex* share)
    {
        const auto mirrored = j != 0 && 2 * j != q;

        forEachRowSliceInParallel (rows / q, shareColumns, [&] (int firstRow, int endRow)
        {
            for (int r = firstRow; r < endRow; ++r)
            {
                const auto* shareRow = share + (size_t) r * (size_t) shareColumns;
                const auto row = j + q * r;
                auto* spectrumRow = spectrum + (size_t) row * (size_t) columns;

                for (int c = 0; c < columns; ++c)
                    combine (row + rows * c, spectrumRow[c], shareRow[c]);

                if (mirrored)
                {
                    const auto mirrorRow = rows - row;
                    auto* mirror = spectrum + (size_t) mirrorRow * (size_t) columns;

                    for (int c = columns; c < shareColumns; ++c)
                    {
                        const auto column = shareColumns - 1 - c;
                        combine (mirrorRow + rows * column, mirror[column], std::conj (shareRow[c]));
                    }
                }
                else if (row == 0)
                {
                    combine (m, spectrum[m], shareRow[columns]);
                }
            }
        });
    });
}

double RealFft::largestPowerInSpectrumOf (const float* x, int count, bool reversed) const
{
    const auto shareSize = n / numShares();
    double largest = 0.0;

    forEachShareOfSpectrumOf (x, count, reversed, [&] (int, const Complex* share)
    {
        for (int p = 0; p < shareSize; ++p)
            largest = std::max (largest, std::norm (share[p]));
    });

    return largest;
}

/** Runs fn (slotOfK, slotOfMinusK, W^k) once for each pair of bins k and m - k (both slots the
    same where k = m - k), but not for k = 0; W = e^(-2 pi i / n). Bin k = r + rows c lies in
    row r, and its partner m - k in row rows - r, read backwards (row 0 pairs with itself), so
    each pair of rows is one forward and one backward sweep through memory. */
template <typename Fn>
void forEachPairOfBins (int rows, int columns, int n, std::complex<double>* slots, Fn&& fn)
{
    std::vector<Complex> rowRoots ((size_t) rows), columnRoots ((size_t) columns);

    for (int r = 0; r < rows; ++r)
        rowRoots[(size_t) r] = unitRoot (r, n);

    for (int c = 0; c < columns; ++c)
        columnRoots[(size_t) c] = unitRoot ((long long) rows * c, n);

    const auto slot = [=] (int r, int c) -> Complex& { return slots[(size_t) r * (size_t) columns + (size_t) c]; };
    const auto root = [&] (int r, int c) { return rowRoots[(size_t) r] * columnRoots[(size_t) c]; };

    forEachRowSliceInParallel (rows / 2 + 1, columns, [&] (int firstRow, int endRow)
    {
        for (int r = firstRow; r < endRow; ++r)
        {
            const auto partnerRow = r == 0 ? 0 : rows - r;

            if (r == 0)
            {
                for (int c = 1; c <= columns / 2; ++c)
                    fn (slot (0, c), slot (0, columns - c), root (0, c));
            }
            else if (r < partnerRow)
            {
                for (int c = 0; c < columns; ++c)
                    fn (slot (r, c), slot (partnerRow, columns - 1 - c), root (r, c));
            }
            else if (r == partnerRow)
            {
                for (int c = 0; c <= (columns - 1) / 2; ++c)
                    fn (slot (r, c), slot (r, columns - 1 - c), root (r, c));
            }
        }
    });
}

/** From the transform Z of z[j] = x[2j] + i x[2j + 1] to the real transform X of x:
    X[k] = E + W^k O and X[m - k] = conj (E - W^k O), where E and O, the transforms of the even
    and odd samples, are (Z[k] + conj Z[m - k]) / 2 and (Z[k] - conj Z[m - k]) / 2i. */
void RealFft::splitHalves()
{
    const Complex halfOverI (0.0, -0.5);

    forEachPairOfBins (rows, columns, n, bins(), [halfOverI] (Complex& atK, Complex& atMinusK, Complex w)
    {
        const auto even = 0.5 * (atK + std::conj (atMinusK));
        const auto odd = halfOverI * (atK - std::conj (atMinusK));
        atK = even + w * odd;
        atMinusK = std::conj (even - w * odd);
    });

    const auto z0 = bins()[0];
    bins()[0] = z0.real() + z0.imag();
    bins()[m] = z0.real() - z0.imag();
}

/** The reverse of splitHalves, times two: 2 Z[k] = 2E + i 2O and 2 Z[m - k] = conj (2E - i 2O),
    with 2E = X[k] + conj X[m - k] and 2O = (X[k] - conj X[m - k]) / W^k. */
void RealFft::joinHalves()
{
    const Complex i (0.0, 1.0);

    forEachPairOfBins (rows, columns, n, bins(), [i] (Complex& atK, Complex& atMinusK, Complex w)
    {
        const auto even = atK + std::conj (atMinusK);
        const auto odd = (atK - std::conj (atMinusK)) * std::conj (w);
        atK = even + i * odd;
        atMinusK = std::conj (even - i * odd);
    });

    const auto dc = bins()[0].real();
    const auto nyquist = bins()[m].real();
    bins()[0] = Complex (dc + nyquist, dc - nyquist);
    bins()[m] = 0.0;
}

void RealFft::forward()
{
    transformFourStep (bins(), rows, columns, FFTW_FORWARD);
    splitHalves();
}

void RealFft::inverse()
{
    joinHalves();
    transformFourStep (bins(), rows, columns, FFTW_BACKWARD);
}

//==============================================================================
FftBuffer::FftBuffer (int evenSize)
    : n (evenSize), data (allocate (2 * (size_t) (evenSize / 2 + 1)))
{
    jassert (n % 2 == 0);
}

FftBuffer::~FftBuffer()
{
    fftw_free (data);
}

void FftBuffer::fill (const std::vector<double>& x, int begin, int count, const double* window)
{
    jassert (count <= n);
    const auto size = (int) x.size();

    for (int i = 0; i < count; ++i)
    {
        const auto source = begin + i;
        const auto sample = source >= 0 && source < size ? x[(size_t) source] : 0.0;
        data[i] = window != nullptr ? sample * window[i] : sample;
    }

    std::fill (data + std::max (0, count), data + 2 * (n / 2 + 1), 0.0);
}

//==============================================================================
const RealFftPlan& RealFftPlan::ofSize (int evenSize)
{
    // Never destroyed, not even at exit: a plan handed out stays valid for whoever runs it, and
    // no static lock need outlive the cache.
    static auto& plans = *new std::map<int, std::unique_ptr<RealFftPlan>>();
    static std::mutex plansLock;
    const std::scoped_lock lock (plansLock);
    auto& plan = plans[evenSize];

    if (plan == nullptr)
    {
        std::unique_ptr<RealFftPlan> made (new RealFftPlan (evenSize));

        if (made->forwardPlan == nullptr || made->inversePlan == nullptr)
            throw std::bad_alloc();

        plan = std::move (made);
    }

    return *plan;
}

RealFftPlan::RealFftPlan (int evenSize)
    : n (evenSize)
{
    jassert (n % 2 == 0);

    // Planned on a buffer of the alignment of every FftBuffer, so that any of them may run
    // through these plans; FFTW_ESTIMATE leaves the buffer alone while planning.
    FftBuffer buffer (n);
    auto* samples = buffer.samples();
    auto* bins = reinterpret_cast<fftw_complex*> (buffer.bins());

    const std::scoped_lock lock (plannerLock());
    prepareFftw();
    fftw_plan_with_nthreads (1);
    forwardPlan = fftw_plan_dft_r2c_1d (n, samples, bins, FFTW_ESTIMATE);
    inversePlan = fftw_plan_dft_c2r_1d (n, bins, samples, FFTW_ESTIMATE);
}

RealFftPlan::~RealFftPlan()
{
    const std::scoped_lock lock (plannerLock());

    for (auto* plan : { forwardPlan, inversePlan })
        if (plan != nullptr)
            fftw_destroy_plan (plan);
}

void RealFftPlan::forward (FftBuffer& buffer) const
{
    jassert (buffer.size() == n);
    fftw_execute_dft_r2c (forwardPlan, buffer.samples(), reinterpret_cast<fftw_complex*> (buffer.bins()));
}

void RealFftPlan::inverse (FftBuffer& buffer) const
{
    jassert (buffer.size() == n);
    fftw_execute_dft_c2r (inversePlan, reinterpret_cast<fftw_complex*> (buffer.bins()), buffer.samples());
}
