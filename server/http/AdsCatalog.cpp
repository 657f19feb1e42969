#include "server/http/AdsCatalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <climits>

namespace vantrel::server {
namespace {

using protocol::Json;
using protocol::JsonError;

struct ImageType {
    std::string_view extension;
    std::string_view contentType;
};
constexpr std::array<ImageType, 4> kImageTypes = {{
    {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"}}};

std::optional<std::string_view> contentTypeOf(std::string_view name) {
    for (const auto& t : kImageTypes) {
        if (name.size() > t.extension.size() && name.ends_with(t.extension)) return t.contentType;
    }
    return std::nullopt;
}

// Letters, digits, '.', '_' and '-', not starting with '.', at most 128 bytes.
bool isPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

std::int32_t parseAppId(const std::string& key) {
    std::size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(key, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != key.size() || key.empty() || v < INT32_MIN || v > INT32_MAX)
        throw std::runtime_error("ads file: \"" + key + "\" is not an AppId");
    return static_cast<std::int32_t>(v);
}

}  // namespace

AdsCatalog AdsCatalog::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the ads file " + file.string());
    AdsCatalog catalog;
    try {
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const Json::Document doc = Json::parse(text);
        if (!doc.is_object()) throw std::runtime_error("the ads file must hold one JSON object");
        for (const auto& [key, value] : doc.items()) {
            auto provider = Json::readDocument<protocol::AdsProviderModel>(value);
            Json::fillAbsent(provider);
            catalog.apps_[parseAppId(key)] = std::move(provider);
        }
    } catch (const JsonError& e) {
        throw std::runtime_error("ads file " + file.string() + ": " + e.what());
    }
    catalog.folder_ = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    return catalog;
}

std::string AdsCatalog::listReply(std::int32_t appId, std::string_view base) const {
    protocol::AdsResponseMessage message;
    message.status = "OK";
    if (auto it = apps_.find(appId); it != apps_.end()) {
        message.Data = it->second;
        for (auto& ad : *message.Data->Ads) {
            if (ad.Content->starts_with('/')) ad.Content = std::string(base) + *ad.Content;
        }
    }
    // An app without ads gets a provider of empty values, every key still there.
    Json::fillAbsent(message);
    const protocol::AdsRawData raw{Json::write(message)};
    return Json::write(raw);
}

std::optional<AdsCatalog::Image> AdsCatalog::image(std::string_view name) const {
    if (folder_.empty() || !isPlainFileName(name)) return std::nullopt;
    const auto type = contentTypeOf(name);
    if (!type) return std::nullopt;
    const std::string path = (folder_ / std::string(name)).string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    Image img{{}, std::string(*type)};
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::size_t>(st.st_size) <= kMaxImageBytes;
    if (ok) {
        img.bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (ok && got < img.bytes.size()) {
            const ssize_t n = ::read(fd, img.bytes.data() + got, img.bytes.size() - got);
            ok = n > 0;
            if (ok) got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return img;
}

}  // namespace vantrel::server
