#include "Fft.h"

#include "synthesis/ParallelSlices.h"

#include <juce_core/juce_core.h>

#include <fftw3.h>

#if JUCE_LINUX
 #include <sys/mman.h>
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

/** A buffer of doubles from FFTW's aligned allocator. Large buffers ask for huge pages: a
    freshly mapped buffer of hundreds of megabytes otherwise costs a page fault every 4 kB on its
    first touch, together nearly as long as the transform itself. Only advice: the kernel may
    ignore it. */
double* allocate (size_t count)
{
    auto* data = static_cast<double*> (fftw_malloc (sizeof (double) * count));

    if (data == nullptr)
        throw std::bad_alloc();

   #if JUCE_LINUX
    constexpr std::uintptr_t hugePage = 2 << 20;
    const auto begin = ((std::uintptr_t) data + hugePage - 1) & ~(hugePage - 1);
    const auto end = ((std::uintptr_t) (data + count)) & ~(hugePage - 1);

    if (end > begin)
        madvise ((void*) begin, end - begin, MADV_HUGEPAGE);
   #endif

    return data;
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
    : n (evenSize), m (evenSize / 2), rows (rowsFor (m)), columns (m / rows), data (allocate (2 * (size_t) (m + 1)))
{
    jassert (n % 2 == 0);
}

RealFft::~RealFft()
{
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

void RealFft::transformColumns (int sign)
{
    runOnce (n, [this, sign]
    {
        auto* x = reinterpret_cast<fftw_complex*> (data);
        return fftw_plan_many_dft (1, &rows, columns, x, nullptr, columns, 1, x, nullptr, columns, 1, sign, FFTW_ESTIMATE);
    });
}

void RealFft::transformRows (int sign)
{
    runOnce (n, [this, sign]
    {
        auto* x = reinterpret_cast<fftw_complex*> (data);
        return fftw_plan_many_dft (1, &columns, rows, x, nullptr, 1, columns, x, nullptr, 1, columns, sign, FFTW_ESTIMATE);
    });
}

/** Multiplies element (r, c) by e^(sign 2 pi i r c / m). Each row's powers come from two short
    tables, of e^(.. r a) and of e^(.. r s b) for c = a + s b, so every factor is the product of
    two exactly computed roots rather than the end of a long recurrence. */
void RealFft::twiddle (int sign)
{
    const auto step = (int) std::ceil (std::sqrt ((double) columns));

    forEachRowSliceInParallel (rows, columns, [this, sign, step] (int firstRow, int endRow)
    {
        std::vector<Complex> fine ((size_t) step), coarse ((size_t) (columns / step + 1));

        for (int r = firstRow; r < endRow; ++r)
        {
            for (size_t a = 0; a < fine.size(); ++a)
                fine[a] = unitRoot (-sign * (long long) r * (long long) a, m);

            for (size_t b = 0; b < coarse.size(); ++b)
                coarse[b] = unitRoot (-sign * (long long) r * step * (long long) b, m);

            for (int c = 0; c < columns; ++c)
                at (r, c) *= fine[(size_t) (c % step)] * coarse[(size_t) (c / step)];
        }
    });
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
    transformColumns (FFTW_FORWARD);
    twiddle (FFTW_FORWARD);
    transformRows (FFTW_FORWARD);
    splitHalves();
}

void RealFft::inverse()
{
    joinHalves();
    transformRows (FFTW_BACKWARD);
    twiddle (FFTW_BACKWARD);
    transformColumns (FFTW_BACKWARD);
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
