// The console's check of an uploaded house-ad picture: any bytes, as an operator's browser (or
// anyone holding a session) may send them, through the header checks and both decoders.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/http/AdImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto checked = vantrel::server::checkAdImage(std::string_view(reinterpret_cast<const char*>(data), size),
                                                       4 * 1024 * 1024);
    // A picture let through has a size the game decodes.
    if (checked.fault.empty() && (checked.width == 0 || checked.height == 0)) __builtin_trap();
    return 0;
}
