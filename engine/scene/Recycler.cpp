#include "engine/scene/Recycler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ENGINE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ENGINE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ENGINE_POISON(p, n) ((void)(p), (void)(n))
#define ENGINE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine {

namespace {

// Size classes are powers of two from kMinBlock up: coarse classes let a block freed by one
// shape serve another of a similar size, so the pool settles after a few copies.
constexpr size_t kClasses = std::bit_width(Recycler::kMaxBlock / Recycler::kMinBlock) ;

struct Pools {
    std::mutex m;
    // Idle blocks by size class; the lists keep their capacity, so reuse never allocates.
    // Idle blocks stay poisoned under AddressSanitizer: a use after free is still caught.
    std::array<std::vector<void*>, kClasses> idle;
    size_t idleCount = 0;
    size_t heapBlocks = 0;
};

// Never destroyed: objects freed during static destruction still find it.
Pools& pools() {
    static Pools* p = new Pools;
    return *p;
}

size_t classOf(size_t bytes) {
    return static_cast<size_t>(std::bit_width((std::max(bytes, Recycler::kMinBlock) - 1) / Recycler::kMinBlock));
}
size_t blockSizeOf(size_t c) { return Recycler::kMinBlock << c; }

}  // namespace

void* Recycler::allocate(size_t bytes) {
    if (bytes > kMaxBlock) return ::operator new(bytes);
    const size_t c = classOf(bytes);
    const size_t blockSize = blockSizeOf(c);
    Pools& p = pools();
    {
        std::lock_guard<std::mutex> lock(p.m);
        if (auto& list = p.idle[c]; !list.empty()) {
            void* b = list.back();
            list.pop_back();
            --p.idleCount;
            ENGINE_UNPOISON(b, blockSize);
            return b;
        }
        ++p.heapBlocks;
    }
    try {
        return ::operator new(blockSize);
    } catch (...) {
        std::lock_guard<std::mutex> lock(p.m);
        --p.heapBlocks;
        throw;
    }
}

void Recycler::deallocate(void* b, size_t bytes) noexcept {
    if (!b) return;
    if (bytes > kMaxBlock) {
        ::operator delete(b);
        return;
    }
    const size_t c = classOf(bytes);
    Pools& p = pools();
    {
        std::lock_guard<std::mutex> lock(p.m);
        auto& list = p.idle[c];
        const size_t blockSize = blockSizeOf(c);
        if (list.size() < std::max<size_t>(8, kMaxIdleBytesPerClass / blockSize)) {
            try {
                list.push_back(b);
            } catch (...) {
                ::operator delete(b);
                return;
            }
            ++p.idleCount;
            ENGINE_POISON(b, blockSize);
            return;
        }
    }
    ::operator delete(b);
}

size_t Recycler::idleBlocks() {
    Pools& p = pools();
    std::lock_guard<std::mutex> lock(p.m);
    return p.idleCount;
}

size_t Recycler::heapBlocks() {
    Pools& p = pools();
    std::lock_guard<std::mutex> lock(p.m);
    return p.heapBlocks;
}

}  // namespace engine
