/*
 * Reads files into text or textures, converts time stamps, and adds or removes children in the
 * scene. Both loaders take the same path: fopen into an owning File, readAll to the end, then a
 * decoder that works from the bytes and not from the file name. They differ in how a failure is
 * told: LoadPNG throws when a file it has found cannot be opened or read, while LoadJsonFromFile
 * logs the reason and gives nullopt. The functions keep no state of their own between calls, so
 * they need no particular order.
 */
#include "src/util/UtilsZindle.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/codec/Image.h"
#include "engine/codec/Md5.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Utf8.h"
#include "engine/scene/Scene.h"

namespace vantrel {

namespace {

// Lets File close its handle on each way out, exceptions included. unique_ptr skips its deleter
// for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Every byte of an open file, read to its end (sizes reported by /proc and pipes lie, so no
// size is asked for up front). Empty optional with errno's text on a read error.
std::optional<std::vector<uint8_t>> readAll(std::FILE* f, std::string& error) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[64 * 1024];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + n);
        // fread comes back short only at the end or on an error, so a short chunk ends the loop. A
        // file of exactly 65536 bytes takes a second read, which returns 0.
        if (n < sizeof chunk) break;
    }
    // The loop ends the same way for both cases, so the stream is asked which it was. On an error
    // the bytes read so far are dropped; an empty file is a success with an empty vector.
    if (std::ferror(f)) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

// UTF-16 after its byte-order mark. Unpaired surrogates and a dangling odd byte become U+FFFD,
// as the platform's decoder does, so a damaged file still reads.
std::string utf16ToUtf8(const std::vector<uint8_t>& b, size_t from, bool bigEndian) {
    std::string out;
    // The subtraction is unsigned, so `from` must not exceed the size. Both calls pass 2 after
    // checking that two bytes are there.
    out.reserve(b.size() - from);
    auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t{b[i]} << 8) | b[i + 1] : (uint32_t{b[i + 1]} << 8) | b[i];
    };
    size_t i = from;
    while (i + 1 < b.size()) {
        const uint32_t u = unit(i);
        i += 2;
        // A high surrogate followed by a low one makes a single code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When the next unit is not a low surrogate it
        // is left unconsumed and read on its own in the next pass, so D83D 0041 gives U+FFFD and
        // then "A".
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < b.size()) {
            const uint32_t low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 2;
                engine::utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
        }
        engine::utf8::append(out, u);  // a surrogate left alone here is written as U+FFFD
    }
    if (i < b.size()) engine::utf8::append(out, engine::utf8::kReplacement);
    return out;
}

// Picks the decoding by the byte-order mark. Bytes without one are passed on unchanged and
// unchecked, as UTF-8; an empty file gives an empty string.
std::string decodeText(const std::vector<uint8_t>& b) {
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return std::string(b.begin() + 3, b.end());
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return utf16ToUtf8(b, 2, false);
    if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return utf16ToUtf8(b, 2, true);
    return std::string(b.begin(), b.end());
}

}  // namespace

void UtilsZindle::RemoveAllChildren(engine::GameObject* paramParent, bool paramInstant) {
    if (!paramParent || !paramParent->alive()) return;
    engine::Scene& scene = paramParent->scene();
    // Last to first, so an instant destroy (which takes the child out of the list) never
    // shifts a child that is still to come.
    for (size_t i = paramParent->childCount(); i-- > 0;) {
        engine::GameObject& child = *paramParent->child(i);
        if (paramInstant) {
            scene.destroyImmediate(child);
        } else {
            child.setActive(false);
            scene.destroy(child);
        }
    }
    // The scene comes from the parent, so this also works with no current engine; the collection
    // is then skipped.
    if (engine::Engine::hasCurrent()) engine::Engine::current().collectGarbage();
    releaseUnusedAssets();
}

engine::GameObject& UtilsZindle::AddChild(engine::GameObject* parentObj, const engine::GameObject& childObj) {
    engine::Scene& scene = childObj.scene();
    engine::GameObject& copy = scene.instantiate(childObj, engine::Vec3(1200, 0, 0), 0.0f, nullptr);
    // The scale is set after the parent because it is relative to it: keeping the world placement
    // can change the local scale, and the last line puts it back to 1. Under a parent scaled by 2
    // the copy therefore appears at twice its size.
    copy.setParent(parentObj, true);
    copy.setLocalScale({1, 1, 1});
    return copy;
}

int UtilsZindle::Random(int paramMin, int paramMax) {
    return engine::Random::global().range(paramMin, paramMax);
}

std::string UtilsZindle::removeExtension(const std::string& paramPath) {
    const size_t dot = paramPath.rfind('.');
    return dot == std::string::npos ? paramPath : paramPath.substr(0, dot);
}

void UtilsZindle::setActive(engine::GameObject* paramObject, bool paramValue) {
    if (paramObject && paramObject->alive()) paramObject->setActive(paramValue);
}

int32_t UtilsZindle::getUnixTimeNow() {
    using namespace std::chrono;
    // Counted in 64 bits, so only the narrowing below can change the value: 2147483648 seconds
    // comes out as -2147483648.
    const int64_t seconds = duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<int32_t>(seconds);  // modular since C++20: wraps after 2038
}

bool UtilsZindle::isURL(const std::optional<std::string>& paramURL) {
    // The pointer overload is the exact match for this address, so the call goes there and not
    // back into this one.
    return paramURL && isURL(&*paramURL);
}

bool UtilsZindle::isURL(const std::string* paramURL) {
    return paramURL && !paramURL->empty() && paramURL->find("http") != std::string::npos;
}

engine::TexturePtr UtilsZindle::LoadPNG(const std::string& filePath) {
    std::error_code ec;
    // With an error code passed in, a failed lookup returns false and does not throw. A folder at
    // the path gives nullptr as well.
    if (!std::filesystem::is_regular_file(filePath, ec)) return nullptr;

    File f(std::fopen(filePath.c_str(), "rb"));
    if (!f) throw std::runtime_error("Could not open '" + filePath + "': " + std::strerror(errno));
    std::string error;
    auto bytes = readAll(f.get(), error);
    if (!bytes) throw std::runtime_error("Could not read '" + filePath + "': " + error);

    engine::codec::DecodeResult decoded = engine::codec::decodeImage(*bytes);
    // A real texture and not nullptr, so a caller can tell undecodable bytes from an absent file.
    if (!decoded) return std::make_shared<engine::Texture>(2, 2, engine::Texture::Format::RGBA32);
    return decoded.texture;
}

engine::Sprite UtilsZindle::GetSprite(engine::TexturePtr getTexture) {
    return engine::Sprite::whole(std::move(getTexture), 100.0f, {0.5f, 0.5f});
}

LocalDateTime UtilsZindle::UnixTimeStampToDateTime(double unixTimeStamp) {
    // Hundreds of millions of years away no calendar means anything (and NaN has no moment
    // at all); the platform refuses those as out of range too.
    constexpr double kLimit = 1e16;
    // Written as a negated "less than" because each comparison with NaN is false: NaN and the
    // infinities fail the test and throw before the cast to time_t.
    if (!(std::fabs(unixTimeStamp) < kLimit))
        throw std::out_of_range("Time stamp out of range: " + std::to_string(unixTimeStamp));
    // Rounding down, not toward zero, keeps the fraction from going negative before 1970: -0.25
    // becomes second -1 with fraction 0.75.
    const double whole = std::floor(unixTimeStamp);
    const std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) throw std::out_of_range("Time stamp out of range: " + std::to_string(unixTimeStamp));
    LocalDateTime out;
    // std::tm counts years from 1900 and months from 0.
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.fraction = unixTimeStamp - whole;
    return out;
}

std::optional<std::string> UtilsZindle::LoadJsonFromFile(const std::string& filePath) {
    File f(std::fopen(filePath.c_str(), "rb"));
    if (!f) {
        // Copied at once, because building the message strings may change errno.
        const int err = errno;
        engine::logError(err == ENOENT ? "Read Json File Error: Could not find file '" + filePath + "'."
                                       : "Read Json File Error: " + filePath + ": " + std::strerror(err));
        return std::nullopt;
    }
    std::string error;
    auto bytes = readAll(f.get(), error);
    // On Linux a folder opens without an error and fails only when read, so it is reported here.
    if (!bytes) {
        engine::logError("Read Json File Error: " + filePath + ": " + error);
        return std::nullopt;
    }
    return decodeText(*bytes);
}

std::string UtilsZindle::Md5Sum(const std::string& strToEncrypt) {
    return engine::codec::md5Hex(strToEncrypt);
}

}  // namespace vantrel
