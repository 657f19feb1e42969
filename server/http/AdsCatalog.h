// The house ads the server hands out, read once from the ads file, and the folder their images
// are served from.
//
// The ads file is one JSON object. Each key is an AppId in decimal; its value is that app's
// provider with its ads, in the keys of AdsProviderModel. Keys the file leaves out are sent as
// the empty text, 0, false, an empty list or a record of these: every key of the format goes out.
// An ad's Content that starts with "/" names an image on this server, and is sent as a full
// address built from the address the client reached us at. Images are served from the folder
// that holds the ads file.
#pragma once

#include "protocol/AdsMessages.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::server {

class AdsCatalog {
public:
    // An empty catalog: every AppId gets an empty list, and no image is served.
    AdsCatalog() = default;
    // Throws std::runtime_error naming the fault when the file cannot be read or understood.
    static AdsCatalog load(const std::filesystem::path& file);

    // The reply body of the ads list for `appId`: {"GetAdsListResult": "<JSON text>"}.
    // `base` (scheme and host, no trailing slash) completes image addresses that start with "/".
    std::string listReply(std::int32_t appId, std::string_view base) const;

    struct Image {
        std::string bytes;
        std::string contentType;
    };
    // The image called `name` in the ads folder. Only a plain file name with an image
    // extension is looked up (no folders, no hidden files, no links); anything else is empty.
    std::optional<Image> image(std::string_view name) const;

    static constexpr std::size_t kMaxImageBytes = 4 * 1024 * 1024;

private:
    std::map<std::int32_t, protocol::AdsProviderModel> apps_;
    std::filesystem::path folder_;
};

}  // namespace vantrel::server
