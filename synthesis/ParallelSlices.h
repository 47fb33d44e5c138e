#pragma once

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

/** Runs fn (begin, end) over contiguous slices of [0, numItems), one slice per core, and
    returns when all are done. Each item must be independent of the others, so the result
    is identical to a single call fn (0, numItems). Small ranges run on the calling thread. */
template <typename Fn>
void forEachSliceInParallel (int numItems, Fn&& fn)
{
    constexpr int minimumItemsPerSlice = 1 << 16;
    const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
    const int numSlices = std::max (1, std::min (cores, numItems / minimumItemsPerSlice));
    const auto sliceStart = [=] (int slice) { return (int) ((long long) numItems * slice / numSlices); };

    std::vector<std::thread> helpers;
    helpers.reserve ((size_t) numSlices - 1);

    for (int slice = 1; slice < numSlices; ++slice)
    {
        try
        {
            helpers.emplace_back (fn, sliceStart (slice), sliceStart (slice + 1));
        }
        catch (const std::system_error&)
        {
            fn (sliceStart (slice), sliceStart (slice + 1)); // no thread to be had: do it here
        }
    }

    fn (0, sliceStart (1));

    for (auto& helper : helpers)
        helper.join();
}

/** forEachSliceInParallel for rows of equal length, each a lot of work: every slice gets the
    rows that start within it. numRows * rowLength must fit an int. */
template <typename Fn>
void forEachRowSliceInParallel (int numRows, int rowLength, Fn&& fn)
{
    forEachSliceInParallel (numRows * rowLength, [&] (int begin, int end)
    {
        const auto firstRow = (begin + rowLength - 1) / rowLength;
        const auto endRow = (end + rowLength - 1) / rowLength;

        if (firstRow < endRow)
            fn (firstRow, endRow);
    });
}
