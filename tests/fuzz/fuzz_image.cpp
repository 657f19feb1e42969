// Image bytes as they come from the assets or a download: the header check, then the decoder.
#include <vector>

#include "engine/codec/Image.h"
#include "engine/codec/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)engine::codec::readImageSize(data, size);
    const std::vector<uint8_t> bytes(data, data + size);
    (void)engine::codec::decodeImage(bytes);
    return 0;
}
