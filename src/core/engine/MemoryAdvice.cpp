#include "MemoryAdvice.h"

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tvl {

namespace {
#if defined(MADV_COLLAPSE)
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25; // Linux 6.1; older kernels refuse it, which costs nothing
#endif
} // namespace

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

namespace {
// The array's header and malloc's own take less than this; the rest of the block is room.
constexpr std::uintptr_t kSlack = 128;
} // namespace

void ReserveLargeBytes(QByteArray& bytes, qsizetype n, bool fillsAtOnce)
{
    constexpr qsizetype kHuge = qsizetype(kHugePage);
    if (n < kHuge) {
        bytes.reserve(n);
        return;
    }
#if defined(__GLIBC__)
    // glibc serves a block from its heap, at any alignment, once a block of that size has been
    // freed; a fixed threshold keeps blocks of 2 MiB and more in mappings of their own, which
    // Linux puts on a huge-page boundary when they are whole huge pages.
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, int(kHugePage)) == 1;
    Q_UNUSED(fixed);
#endif
    const qsizetype block = (n + qsizetype(kSlack) + kHuge - 1) / kHuge * kHuge;
    bytes.reserve(block - qsizetype(kSlack));
    const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t offset = at & (kHugePage - 1);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (offset < kSlack) {
        // The block starts on the boundary just before the data.
        madvise(reinterpret_cast<void*>(at - offset), std::size_t(block), MADV_HUGEPAGE);
        if (fillsAtOnce)
            MakeFirstHugePage(bytes.data());
        return;
    }
#endif
    AdviseHugePages(bytes.data(), std::size_t(bytes.capacity()));
}

void MakeFirstHugePage(const char* data)
{
#if defined(__linux__)
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t offset = at & (kHugePage - 1);
    if (offset < kSlack)
        madvise(reinterpret_cast<void*>(at - offset), kHugePage, kCollapse); // where the kernel can
#else
    (void)data;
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
