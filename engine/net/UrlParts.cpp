/*
 * Splits an address with a CURLU handle that lives for one call and copies scheme and host out
 * before the handle is freed.
 */
#include "engine/net/UrlParts.h"

#include <curl/curl.h>

#include <memory>

namespace engine::net {

namespace {

// A part that curl cannot give becomes an empty string, so a missing host does not fail the parse.
// The text is curl's allocation, hence curl_free.
std::string takePart(CURLU* u, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, 0) != CURLUE_OK) return {};
    std::string s = text ? text : "";
    curl_free(text);
    return s;
}

}  // namespace

std::optional<UrlParts> parseUrl(const std::string& url, UrlSpaces spaces) {
    if (url.find('\0') != std::string::npos) return std::nullopt;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u) return std::nullopt;
    const unsigned int flags = spaces == UrlSpaces::Allowed ? CURLU_ALLOW_SPACE : 0;
    if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), flags) != CURLUE_OK) return std::nullopt;
    return UrlParts{takePart(u.get(), CURLUPART_SCHEME), takePart(u.get(), CURLUPART_HOST)};
}

}  // namespace engine::net
