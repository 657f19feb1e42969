// The house ads the server hands out, read from the ads file, and the folder their images are
// served from.
//
// The ads file is one JSON object. Each key is an AppId in decimal; its value is that app's
// provider with its ads, in the keys of AdsProviderModel. Keys the file leaves out are sent as
// the empty text, 0, false, an empty list or a record of these: every key of the format goes out.
// An ad's Content that starts with "/" names an image on this server, and is sent as a full
// address built from the address the client reached us at. Images are served from the folder
// that holds the ads file. An ad may carry one key of the console's own, "Shown": false, which
// keeps it out of the list the game gets (the key itself never goes out).
//
// The file is the source: a change made here (the operator's console) is written to it, whole
// and atomically (a new file, synced, renamed over the old), and each ads-list request looks
// whether the file at the path has changed since it was read (one stat), so every server that
// serves the same file gives the game the change at its next request. A new picture is stored
// under a new name, so a client that cached the old one can still fetch it. All of it is safe
// from any thread.
#pragma once

#include "protocol/AdsMessages.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::server {

// A change to the ads refused, with the HTTP status that says why (400 bad input, 404 no such
// ad, 409 the ads cannot be changed here, 500 the file could not be written).
class AdsEditError : public std::runtime_error {
public:
    AdsEditError(int status, const std::string& reason) : std::runtime_error(reason), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

class AdsCatalog {
public:
    // An empty catalog: every AppId gets an empty list, and no image is served.
    AdsCatalog();
    // Throws std::runtime_error naming the fault when the file cannot be read or understood.
    static AdsCatalog load(const std::filesystem::path& file);
    AdsCatalog(AdsCatalog&& other) noexcept;
    ~AdsCatalog();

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

    // The console's side.
    struct Entry {
        std::int32_t appId = 0;
        std::size_t index = 0;  // in the app's "Ads"
        protocol::AdsModel ad;  // as in the file (Content not completed)
        bool shown = true;
    };
    // Every ad of every app, in the file's order.
    std::vector<Entry> entries() const;
    // The ads file, or empty when there is none (then nothing can be changed).
    const std::filesystem::path& file() const { return file_; }

    // Sets the link, the image address or whether ad `index` of `appId` is shown; what is not
    // given stays. A link must be an http, https or market address. Returns the ad before and
    // after. Throws AdsEditError.
    struct Change {
        std::optional<std::string> linkUrl;
        std::optional<std::string> content;
        std::optional<bool> shown;
    };
    std::pair<Entry, Entry> change(std::int32_t appId, std::size_t index, const Change& change);
    // Stores `bytes` (checked already) in the ads folder under a new name ending in `extension`;
    // returns the Content that names it ("/ads/NAME"). Throws AdsEditError.
    std::string storeImage(std::string_view bytes, std::string_view extension);

private:
    struct State;
    std::shared_ptr<const State> current() const;  // read again when the file changed
    static std::shared_ptr<const State> read(const std::filesystem::path& file);

    std::filesystem::path file_;
    std::filesystem::path folder_;
    mutable std::unique_ptr<std::mutex> mutex_;
    mutable std::shared_ptr<const State> state_;
};

}  // namespace vantrel::server
