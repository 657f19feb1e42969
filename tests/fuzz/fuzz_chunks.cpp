// Chunk layout grids: parsed, then checked against the rules of their kind.
#include <stdexcept>
#include <string>

#include "scenes/ChunkLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto layout = vantrel::parseChunkLayout("fuzz", text);
        (void)vantrel::chunkLayoutFault(layout);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
