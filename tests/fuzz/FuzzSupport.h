#pragma once
// Shared pieces of the fuzz targets: a scratch folder per process, and a mutator that nests
// what the fuzzer found inside many levels of JSON, so depth is explored on purpose and not only
// by the slow luck of byte flips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "engine/core/Log.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace fuzzsupport {

// One folder for the life of the process, removed at exit.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

inline std::filesystem::path writeScratch(const std::string& name, const uint8_t* data, size_t size) {
    const auto p = scratch() / name;
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                              static_cast<std::streamsize>(size));
    return p;
}

// The log would print every rejected input: keep it quiet for the run.
inline void quietLog() {
    static const bool once = [] {
        engine::Log::instance().setStderr(false);
        return true;
    }();
    (void)once;
}

// Usually a plain mutation; one time in four, the input wrapped in up to a few thousand levels
// of arrays or of objects (some of them at the top, some behind a key).
inline size_t nestingMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::minstd_rand rng(seed);
    if (rng() % 4 != 0 || size == 0) return LLVMFuzzerMutate(data, size, maxSize);
    const bool objects = rng() % 2;
    const char* open = objects ? "{\"k\":" : "[";
    const char* close = objects ? "}" : "]";
    const size_t openLen = std::strlen(open), closeLen = std::strlen(close);
    const size_t room = maxSize > size ? (maxSize - size) / (openLen + closeLen) : 0;
    const size_t depth = std::min<size_t>(room, 1 + rng() % 4000);
    if (depth == 0) return LLVMFuzzerMutate(data, size, maxSize);
    std::string out;
    out.reserve(size + depth * (openLen + closeLen) + 16);
    const bool behindKey = rng() % 2;
    if (behindKey) out += "{\"BestScore\": ";
    for (size_t i = 0; i < depth; ++i) out += open;
    out.append(reinterpret_cast<const char*>(data), size);
    for (size_t i = 0; i < depth; ++i) out += close;
    if (behindKey) out += "}";
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

}  // namespace fuzzsupport

// The JSON targets use the nesting mutator.
#define VANTREL_FUZZ_NESTING_MUTATOR                                                                    \
    extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) { \
        return fuzzsupport::nestingMutator(data, size, maxSize, seed);                                  \
    }
