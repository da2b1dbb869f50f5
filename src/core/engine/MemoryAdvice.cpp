#include "MemoryAdvice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tvl {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}

void AdviseHugePages(void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = kHugePage;
    if (!data || bytes < kHuge)
        return;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE); // advice only: failure is harmless
#else
    (void)data;
    (void)bytes;
#endif
}

void* AllocateLarge(std::size_t bytes)
{
    if (bytes >= kHugePage && bytes <= std::size_t(-1) - kHugePage) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = nullptr;
        if (posix_memalign(&p, kHugePage, rounded) == 0) {
            AdviseHugePages(p, rounded);
            return p;
        }
        return nullptr;
    }
    return std::malloc(bytes ? bytes : 1);
}

} // namespace tvl
