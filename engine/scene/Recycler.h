#pragma once
// Memory for scene objects, components, their life tokens and their child and component lists.
// Copying a small object tree and destroying it a second later (a jump's puff) happens many
// times a minute; blocks freed by one copy are handed to the next of the same size class, so
// steady play does not reach the heap. Objects are constructed and destroyed as usual: only
// where their bytes come from changes.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace engine {

class Recycler {
public:
    // Blocks up to this size are recycled; larger ones go straight to the heap.
    static constexpr size_t kMaxBlock = 16384;
    static constexpr size_t kMinBlock = 16;
    // Above this many idle bytes in one size class (and at least a few blocks), freed blocks go
    // back to the heap.
    static constexpr size_t kMaxIdleBytesPerClass = size_t{1} << 20;

    static void* allocate(size_t bytes);
    static void deallocate(void* p, size_t bytes) noexcept;

    // Idle blocks held for reuse, over all size classes (for tests and benchmarks).
    static size_t idleBlocks();
    // Blocks the recycler asked the heap for since the process started.
    static size_t heapBlocks();
};

// A standard allocator over the recycler, for containers and shared state of scene objects.
template <class T>
struct RecyclingAllocator {
    using value_type = T;
    RecyclingAllocator() noexcept = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(Recycler::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { Recycler::deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const RecyclingAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using RecycledVector = std::vector<T, RecyclingAllocator<T>>;

// Class-level operators that route a class's (and its subclasses') new and delete through the
// recycler. A virtual destructor makes delete pass the most derived size.
#define ENGINE_RECYCLED_ALLOCATION                                                                  \
    static void* operator new(std::size_t n) { return ::engine::Recycler::allocate(n); }            \
    static void operator delete(void* p, std::size_t n) noexcept { ::engine::Recycler::deallocate(p, n); }

}  // namespace engine
