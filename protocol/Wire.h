#pragma once
// What travels around the records: the routes, their query keys, the app ids the game speaks
// for, the request headers and the limits that both sides keep. Addresses are built from a
// base address (scheme and host, no trailing slash) that each side has as a setting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::protocol {

// The routes. A submission is a POST with a SendScore body; the other two are GETs.
inline constexpr char kSubmitScorePath[] = "/api/score/updatescore";
inline constexpr char kTopListPath[] = "/api/score/gethigherscore";
inline constexpr char kAdsListPath[] = "/DataService.svc/json/GetAdsList";

// Query keys. The score routes spell the app id "appId", the ads list "AppId".
inline constexpr char kAppIdKey[] = "appId";
inline constexpr char kUidKey[] = "uid";
inline constexpr char kUsernameKey[] = "username";
inline constexpr char kScoreKey[] = "score";
inline constexpr char kTopNKey[] = "topN";
inline constexpr char kAdsAppIdKey[] = "AppId";

// What the game asks for: its board, the length of its list, its ads.
inline constexpr int32_t kScoreAppId = 1;
inline constexpr int32_t kTopFive = 5;
inline constexpr int32_t kAdsAppId = 42;

// Limits. A name is kept to this many code points (the game's field takes no more); a top list
// holds at most this many entries; a uid is 1 to this many bytes.
inline constexpr std::size_t kMaxNameChars = 20;
inline constexpr std::size_t kMaxTopN = 100;
inline constexpr std::size_t kMaxUidBytes = 128;
// The largest picture the game decodes (a house ad's image among them): so many pixels on a
// side, and in all.
inline constexpr std::uint32_t kMaxImageSide = 8192;
inline constexpr std::uint64_t kMaxImagePixels = 16u * 1024u * 1024u;

// The header that carries the service password; the server refuses the API routes without it.
inline constexpr char kPasswordHeader[] = "Password";
// The content type of a JSON body, either way.
inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";

// The five headers of every request, in order, names spelt exactly so; `password` is the
// service password, a setting of each side.
std::vector<std::pair<std::string, std::string>> requestHeaders(const std::string& password);

// A query value: the UTF-8 bytes, with ASCII letters, digits and - . _ ~ kept and every other
// byte written as "%" and two upper-case hexadecimal digits.
std::string percentEncode(std::string_view value);

// The top-list address the game asks: its board, five entries. The caller adds the score.
std::string topListUrl(const std::string& base);
// The ads-list address the game asks, for its ads.
std::string adsListUrl(const std::string& base);

}  // namespace vantrel::protocol
