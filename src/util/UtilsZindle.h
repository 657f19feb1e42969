#pragma once
// The game's toolbox: files, textures, time, hashing, lists and the scene hierarchy. Static
// operations only, no state. Only LoadJsonFromFile catches failures; everything else lets the
// engine's or the library's failures through to the caller.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"

namespace vantrel {

// A moment on the local clock. `fraction` is the part of the second below `second` (0..1).
struct LocalDateTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    double fraction = 0;
};

class UtilsZindle {
public:
    UtilsZindle() = delete;

    // Removes every child of `paramParent`, last to first. Instant: each child is destroyed now.
    // Otherwise each child is deactivated and destroyed at the end of the frame, so it stops
    // showing at once but code running this frame may still read it. Nothing when the parent is
    // absent or destroyed (a pointer to an object destroyed this frame is still safe to pass:
    // the scene keeps it until the frame ends).
    static void RemoveAllChildren(engine::GameObject* paramParent, bool paramInstant);

    // A copy of `childObj` placed at world (1200, 0, 0), far off to the right of anything on
    // screen, with no rotation, under `parentObj` (world position kept) and local scale 1.
    static engine::GameObject& AddChild(engine::GameObject* parentObj, const engine::GameObject& childObj);

    // Lists and arrays: shallow copies (the elements are copied as values, so pointers and
    // handles in them still point at the same things). An absent input gives an absent output.
    template <class T, size_t N>
    static std::vector<T> ArrayToList(const std::array<T, N>& originArray) {
        return std::vector<T>(originArray.begin(), originArray.end());
    }
    template <class T>
    static std::vector<T> ArrayToList(std::span<const T> originArray) {
        return std::vector<T>(originArray.begin(), originArray.end());
    }
    template <class T, size_t N>
    static std::optional<std::array<T, N>> CloneArray(const std::optional<std::array<T, N>>& paramArray) {
        return paramArray;
    }
    template <class T>
    static std::optional<std::vector<T>> CloneArray(const std::optional<std::vector<T>>& paramArray) {
        return paramArray;
    }
    template <class T>
    static std::optional<std::vector<T>> CloneArray(const std::vector<T>* paramArray) {
        if (!paramArray) return std::nullopt;
        return *paramArray;
    }

    // Uniform in [paramMin, paramMax); paramMin when the two are equal. Draws from the engine's
    // seeded source, so a seed fixes it.
    static int Random(int paramMin, int paramMax);

    // The text before the last "." anywhere in it (a dot in a folder name counts too); the
    // whole text when there is none.
    static std::string removeExtension(const std::string& paramPath);

    static void setActive(engine::GameObject* paramObject, bool paramValue);

    // Whole seconds since 1970-01-01 00:00:00 UTC, truncated toward zero, as a 32-bit number.
    // From 2038-01-19 03:14:08 UTC on it wraps to negative values, as a 32-bit cast does,
    // rather than sticking at the largest value: a wrapped value is at least recognisable.
    static int32_t getUnixTimeNow();

    // True when present, not empty and containing "http" anywhere (case matters).
    static bool isURL(const std::optional<std::string>& paramURL);
    static bool isURL(const std::string* paramURL);

    // nullptr when no file exists at the path (nothing else is touched then). Otherwise the
    // decoded PNG or JPEG; bytes that do not decode give an empty 2x2 RGBA texture. A file that
    // exists but cannot be read throws std::runtime_error.
    static engine::TexturePtr LoadPNG(const std::string& filePath);

    // A sprite over the whole texture, pivot at its centre, 100 pixels per world unit.
    static engine::Sprite GetSprite(engine::TexturePtr getTexture);

    // The moment `unixTimeStamp` seconds after 1970-01-01 00:00:00 UTC, on the local clock.
    static LocalDateTime UnixTimeStampToDateTime(double unixTimeStamp);

    // The file's whole text as UTF-8. A UTF-8 byte-order mark is dropped; UTF-16 with a
    // byte-order mark (either order) is converted. Any failure logs
    // "Read Json File Error: <reason>" and gives nullopt.
    static std::optional<std::string> LoadJsonFromFile(const std::string& filePath);

    // 32 lowercase hex digits of the MD5 of the text's bytes.
    static std::string Md5Sum(const std::string& strToEncrypt);

private:
    // Textures and sounds are shared and freed when their last holder lets go, and the
    // renderer's cache drops entries nobody draws; so there is nothing to sweep here. Kept as
    // the one place to do it if the engine ever grows an asset cache that needs a push.
    static void releaseUnusedAssets() {}
};

}  // namespace vantrel
