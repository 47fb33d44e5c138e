#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
 #include <sys/mman.h>
#endif

/** Asks for huge pages for the bytes from data on: a freshly mapped buffer of tens of megabytes
    otherwise costs a page fault every 4 kB on its first touch, together nearly as long as the
    work done on it. Call it before that first touch. Only advice: the kernel may ignore it. */
inline void adviseHugePages ([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes)
{
#if defined(__linux__)
    constexpr std::uintptr_t hugePage = 2 << 20;
    const auto begin = ((std::uintptr_t) data + hugePage - 1) & ~(hugePage - 1);
    const auto end = ((std::uintptr_t) data + bytes) & ~(hugePage - 1);

    if (end > begin)
        madvise ((void*) begin, end - begin, MADV_HUGEPAGE);
#endif
}

/** An empty vector with room for capacity elements, on huge pages where the kernel has them. */
template <typename T>
std::vector<T> vectorOnHugePages (std::size_t capacity)
{
    std::vector<T> v;
    v.reserve (capacity);
    adviseHugePages (v.data(), capacity * sizeof (T));
    return v;
}
