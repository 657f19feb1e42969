// An uploaded house-ad picture, checked as the game will meet it: a PNG or a JPEG, no larger than
// the ads folder serves, its header's size within what the game decodes, and decoding whole
// (libpng, libjpeg-turbo) before it is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::server {

struct AdImage {
    std::string fault;      // empty when the picture may be kept, else why not (one line)
    std::string extension;  // ".png" or ".jpg"
    std::uint32_t width = 0, height = 0;
};

// `maxBytes`: the largest file accepted.
AdImage checkAdImage(std::string_view bytes, std::size_t maxBytes);

}  // namespace vantrel::server
