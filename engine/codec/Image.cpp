#include "engine/codec/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/codec/ImageHeader.h"

namespace engine::codec {

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct RWDeleter {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RWPtr = std::unique_ptr<SDL_RWops, RWDeleter>;

std::string sdlError(const char* what) {
    const char* e = IMG_GetError();
    return std::string(what) + (e && *e ? std::string(": ") + e : std::string());
}

// SDL keeps an error message for each thread and frees it only on threads it started itself;
// the engine's workers are not, so theirs goes when such a thread ends.
struct ThreadErrorRelease {
    ~ThreadErrorRelease() { SDL_TLSCleanup(); }
};

void ensureInit() {
    thread_local const ThreadErrorRelease release;
    (void)release;
    // Loading works without it, but initialising once keeps the codec libraries loaded instead
    // of being opened and closed around every call.
    static const int loaded = IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    (void)loaded;
    // SDL shares one description of a pixel format among the surfaces of that format and frees
    // it with the last of them. Held for the process, the two formats the codec works in are
    // not made and freed again around every call on every worker.
    static const SDL_PixelFormat* const rgb = SDL_AllocFormat(SDL_PIXELFORMAT_RGB24);
    static const SDL_PixelFormat* const rgba = SDL_AllocFormat(SDL_PIXELFORMAT_RGBA32);
    (void)rgb;
    (void)rgba;
}

// An SDL stream that appends to a byte vector: the encoders write through it, so nothing goes
// to disk and no fixed-size buffer has to be guessed.
struct VectorSink {
    std::vector<uint8_t>* out;
    size_t pos = 0;
};

VectorSink* sinkOf(SDL_RWops* rw) { return static_cast<VectorSink*>(rw->hidden.unknown.data1); }

Sint64 SDLCALL sinkSize(SDL_RWops* rw) { return static_cast<Sint64>(sinkOf(rw)->out->size()); }

Sint64 SDLCALL sinkSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    VectorSink* s = sinkOf(rw);
    Sint64 base = 0;
    if (whence == RW_SEEK_CUR) base = static_cast<Sint64>(s->pos);
    else if (whence == RW_SEEK_END) base = static_cast<Sint64>(s->out->size());
    const Sint64 to = base + offset;
    if (to < 0) return SDL_SetError("seek before start");
    s->pos = static_cast<size_t>(to);
    return to;
}

size_t SDLCALL sinkRead(SDL_RWops*, void*, size_t, size_t) { return 0; }

size_t SDLCALL sinkWrite(SDL_RWops* rw, const void* ptr, size_t size, size_t num) {
    VectorSink* s = sinkOf(rw);
    const size_t n = size * num;
    if (n == 0) return 0;
    if (s->pos + n > s->out->size()) s->out->resize(s->pos + n);
    std::memcpy(s->out->data() + s->pos, ptr, n);
    s->pos += n;
    return num;
}

int SDLCALL sinkClose(SDL_RWops*) { return 0; }

struct SinkRW {
    VectorSink sink;
    SDL_RWops* rw = nullptr;
    explicit SinkRW(std::vector<uint8_t>* out) : sink{out} {
        rw = SDL_AllocRW();
        if (!rw) return;
        rw->type = SDL_RWOPS_UNKNOWN;
        rw->size = sinkSize;
        rw->seek = sinkSeek;
        rw->read = sinkRead;
        rw->write = sinkWrite;
        rw->close = sinkClose;
        rw->hidden.unknown.data1 = &sink;
    }
    ~SinkRW() {
        if (rw) SDL_FreeRW(rw);
    }
    SinkRW(const SinkRW&) = delete;
    SinkRW& operator=(const SinkRW&) = delete;
};

// A surface over a copy of the texture's pixels in the given format.
SurfacePtr surfaceFor(const Texture& tex, bool dropAlpha, std::vector<uint8_t>& storage, std::string& err) {
    if (tex.width() <= 0 || tex.height() <= 0) {
        err = "the texture is empty (" + std::to_string(tex.width()) + "x" + std::to_string(tex.height()) + ")";
        return nullptr;
    }
    const size_t count = static_cast<size_t>(tex.width()) * tex.height();
    if (tex.pixels().size() < count * tex.bytesPerPixel()) {
        err = "the texture's pixel buffer is shorter than its size";
        return nullptr;
    }
    const bool rgba = tex.format() == Texture::Format::RGBA32 && !dropAlpha;
    const int bpp = rgba ? 4 : 3;
    storage.resize(count * bpp);
    if (tex.format() == Texture::Format::RGBA32 && !rgba) {
        const uint8_t* s = tex.pixels().data();
        uint8_t* d = storage.data();
        for (size_t i = 0; i < count; ++i, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    } else {
        std::memcpy(storage.data(), tex.pixels().data(), storage.size());
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(storage.data(), tex.width(), tex.height(), bpp * 8,
                                                        tex.width() * bpp,
                                                        rgba ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    if (!s) err = sdlError("could not make a surface");
    return SurfacePtr(s);
}

}  // namespace

DecodeResult decodeImage(const std::vector<uint8_t>& bytes) {
    DecodeResult r;
    if (bytes.empty()) {
        r.error = "no image data";
        return r;
    }
    ensureInit();
    RWPtr rw(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
    if (!rw) {
        r.error = sdlError("could not read the image data");
        return r;
    }
    // Only the two formats the game uses: anything else (or noise) is refused up front rather
    // than handed to a decoder that guesses.
    const bool jpeg = IMG_isJPG(rw.get()) != 0;
    const bool png = !jpeg && IMG_isPNG(rw.get()) != 0;
    if (!jpeg && !png) {
        r.error = "not a PNG or JPEG image";
        return r;
    }
    // The decoders allocate what the header claims: check the claim first.
    const auto size = readImageSize(bytes.data(), bytes.size());
    if (!size) {
        r.error = png ? "the PNG image has no header" : "the JPEG image has no frame header";
        return r;
    }
    if (std::string fault = imageSizeFault(*size); !fault.empty()) {
        r.error = std::move(fault);
        return r;
    }
    if (std::string fault = pngChunkFault(bytes.data(), bytes.size()); !fault.empty()) {
        r.error = std::move(fault);
        return r;
    }
    SurfacePtr loaded(IMG_Load_RW(rw.get(), 0));
    if (!loaded) {
        r.error = sdlError(jpeg ? "could not decode the JPEG image" : "could not decode the PNG image");
        return r;
    }
    if (loaded->w <= 0 || loaded->h <= 0) {
        r.error = "the image is empty";
        return r;
    }
    const Uint32 fmt = jpeg ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGBA32;
    SurfacePtr conv(SDL_ConvertSurfaceFormat(loaded.get(), fmt, 0));
    if (!conv) {
        r.error = sdlError("could not convert the image");
        return r;
    }
    const int bpp = jpeg ? 3 : 4;
    const size_t row = static_cast<size_t>(conv->w) * bpp;
    std::vector<uint8_t> px(row * conv->h);
    if (SDL_LockSurface(conv.get()) != 0) {
        r.error = sdlError("could not read the image pixels");
        return r;
    }
    for (int y = 0; y < conv->h; ++y)
        std::memcpy(px.data() + row * y, static_cast<const uint8_t*>(conv->pixels) + static_cast<size_t>(conv->pitch) * y,
                    row);
    SDL_UnlockSurface(conv.get());
    r.texture = std::make_shared<Texture>(0, 0);
    r.texture->reset(conv->w, conv->h, jpeg ? Texture::Format::RGB24 : Texture::Format::RGBA32, std::move(px));
    return r;
}

DecodeResult loadImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        DecodeResult r;
        r.error = "cannot open the file";
        return r;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        DecodeResult r;
        r.error = "cannot read the file";
        return r;
    }
    return decodeImage(bytes);
}

std::vector<uint8_t> encodePng(const Texture& tex, std::string* error) {
    std::string err;
    std::vector<uint8_t> storage, out;
    ensureInit();
    SurfacePtr surf = surfaceFor(tex, false, storage, err);
    if (surf) {
        SinkRW sink(&out);
        if (!sink.rw) err = sdlError("could not open a memory stream");
        else if (IMG_SavePNG_RW(surf.get(), sink.rw, 0) != 0) err = sdlError("PNG encoding failed");
    }
    if (!err.empty() || out.empty()) {
        if (err.empty()) err = "PNG encoding produced no data";
        if (error) *error = err;
        return {};
    }
    return out;
}

std::vector<uint8_t> encodeJpeg(const Texture& tex, int quality, std::string* error) {
    std::string err;
    std::vector<uint8_t> storage, out;
    ensureInit();
    // The JPEG writer gets a plain RGB surface: it has no alpha to store, and it must never be
    // handed an empty one.
    SurfacePtr surf = surfaceFor(tex, true, storage, err);
    if (surf) {
        SinkRW sink(&out);
        const int q = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
        if (!sink.rw) err = sdlError("could not open a memory stream");
        else if (IMG_SaveJPG_RW(surf.get(), sink.rw, 0, q) != 0) err = sdlError("JPEG encoding failed");
    }
    if (!err.empty() || out.empty()) {
        if (err.empty()) err = "JPEG encoding produced no data";
        if (error) *error = err;
        return {};
    }
    return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Written beside the target and renamed over it, so a reader never sees half a file. The
    // side file is this write's own: two writes of one file at once (two workers saving the
    // same name) must not write into each other's.
    static std::atomic<uint64_t> writes{0};
    std::error_code ec;
    const std::filesystem::path target(path);
    std::filesystem::path tmp = target;
    tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(writes.fetch_add(1));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace engine::codec
