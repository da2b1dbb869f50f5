#pragma once

#include <cstddef>
#include <vector>

namespace tvl {

// Pixel-sized buffers are filled once, right after they are allocated. Touching tens of
// megabytes page by page costs thousands of page faults; asking the system for huge pages on
// such a range first (where it offers them) makes the first fill as fast as a later one.
void AdviseHugePages(void* data, std::size_t bytes);

// Gives v room for n elements, fresh room advised for huge pages, without filling it.
template <typename T>
void ReserveLarge(std::vector<T>& v, std::size_t n)
{
    if (v.capacity() >= n)
        return;
    std::vector<T> fresh;
    fresh.reserve(n);
    AdviseHugePages(fresh.data(), n * sizeof(T));
    fresh.assign(v.begin(), v.end());
    v.swap(fresh);
}

} // namespace tvl
