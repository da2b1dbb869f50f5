#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace tvl {

// The size of a huge page on the systems the program runs on.
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Pixel-sized buffers are filled once, right after they are allocated. Touching tens of
// megabytes page by page costs thousands of page faults (each far dearer under a hypervisor
// than the copy it serves); asking the system for huge pages on such a range first (where it
// offers them) makes the first fill as fast as a later one.
void AdviseHugePages(void* data, std::size_t bytes);

// Memory for a large buffer: from 2 MiB up, whole huge pages, aligned to them and advised, so
// that not one small page of it is faulted in; below that, plain malloc. Either way free() gives
// it back. nullptr when there is no memory.
void* AllocateLarge(std::size_t bytes);

// Gives AllocateLarge's memory back, for the owners that hold it in a unique_ptr.
struct FreeLarge {
    void operator()(void* p) const noexcept { std::free(p); }
};

// Gives bytes room for at least n bytes (its size stays), sized so that where the system maps a
// block of whole huge pages on a huge-page boundary (as Linux does for such blocks) the room is
// huge pages from its first byte to its last, and advised so. malloc has already written its
// header into the first page, so that huge page would fault in as small pages one by one:
// fillsAtOnce makes it at once; a caller that does not know how much it will fill does it with
// MakeFirstHugePage once the data has grown large.
void ReserveLargeBytes(QByteArray& bytes, qsizetype n, bool fillsAtOnce = true);
void MakeFirstHugePage(const char* data);

// An allocator whose elements start out default-initialised, that is, not filled at all for
// bytes: a buffer that is about to be read into or written whole is touched only once, by the
// read or the writes. Its memory comes from AllocateLarge.
template <typename T> struct UninitAllocator {
    using value_type = T;
    UninitAllocator() = default;
    template <typename U> UninitAllocator(const UninitAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void* p = AllocateLarge(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <typename U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... A> void construct(U* p, A&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    template <typename U> bool operator==(const UninitAllocator<U>&) const noexcept { return true; }
};

} // namespace tvl
