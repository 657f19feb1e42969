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

// The routes. A submission is a POST with a SendScore body; a replay post is a POST whose body
// is the run's replay, with the query of a submission less the score; the other two are GETs.
inline constexpr char kSubmitScorePath[] = "/api/score/updatescore";
inline constexpr char kReplayPath[] = "/api/score/replay";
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

// A replay: its body is at most this many bytes, and its run, the title before it included,
// lasts at most this many simulation steps of 1/60 s: eleven hours, a run at the server's
// default score cap (36000 points, a point a second) and an hour on the title before it.
inline constexpr std::size_t kMaxReplayBytes = std::size_t{256} << 10;
inline constexpr int64_t kMaxReplaySteps = int64_t{11} * 3600 * 60;

// The header that carries the service password; the server refuses the API routes without it.
inline constexpr char kPasswordHeader[] = "Password";
// The content type of a JSON body, either way, and of a replay's bytes.
inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";
inline constexpr char kReplayContentType[] = "application/octet-stream";

// The five headers of every request, in order, names spelt exactly so; `password` is the
// service password, a setting of each side.
std::vector<std::pair<std::string, std::string>> requestHeaders(const std::string& password);

// A query value: the UTF-8 bytes, with ASCII letters, digits and - . _ ~ kept and every other
// byte written as "%" and two upper-case hexadecimal digits.
std::string percentEncode(std::string_view value);

// The top-list address the game asks: its board, five entries. The caller adds the score.
std::string topListUrl(const std::string& base);
// The replay-post address: `base`, the replay path and the query appId, uid and username, in
// this order, the two texts percent-encoded.
std::string replayUrl(const std::string& base, const std::string& uid, const std::string& username);
// The ads-list address the game asks, for its ads.
std::string adsListUrl(const std::string& base);

}  // namespace vantrel::protocol
