#include "src/online/DataManager.h"

#include <climits>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "engine/codec/Image.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/DataDir.h"
#include "engine/render/RenderSystem.h"
#include "src/online/Failure.h"
#include "src/util/UtilsZindle.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {
const char* const kCollection = "Collection/";
}

std::string PathManager::DLC() {
    _DLC = engine::DataDir::instance().path().string() + "/DLC/";
    if (!fs::exists(_DLC)) {
        fs::create_directories(_DLC);
        fs::create_directories(_DLC + kCollection);
    }
    return _DLC;
}

std::string DataManager::fileNameOf(const std::string& imgLink) {
    const auto slash = imgLink.rfind('/');
    return slash == std::string::npos ? imgLink : imgLink.substr(slash + 1);
}

bool DataManager::isCacheName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= NAME_MAX &&
           name.find('\0') == std::string::npos;
}

void DataManager::GetImg(const std::string& imgLink, OnGetImg callback) {
    mTex = nullptr;
    mTex = LoadCollectionFile(fileNameOf(imgLink));
    if (mTex) {
        const engine::TexturePtr tex = mTex;  // the callback may start another request
        if (callback) callback(tex);
        return;
    }
    startTask(getImgFromURL(imgLink, std::move(callback)));
}

engine::TexturePtr DataManager::LoadCollectionFile(const std::string& getFileID) {
    if (!isCacheName(getFileID)) return nullptr;
    const std::string path = PathManager::DLC() + kCollection + getFileID;
    if (!fs::is_regular_file(path)) return nullptr;
    return UtilsZindle::LoadPNG(path);
}

engine::Job<void> DataManager::SaveCollectionFile(const std::string& getFileID, engine::TexturePtr getTexture) {
    const std::string folder = PathManager::DLC() + kCollection;
    if (!fs::exists(folder)) fs::create_directories(folder);
    if (!isCacheName(getFileID)) throw std::runtime_error("\"" + getFileID + "\" cannot name a file in the image cache");
    // The texture is handed to nobody until the save is over, so the worker has it to itself.
    return engine::Engine::current().jobs().submit([path = folder + getFileID, tex = std::move(getTexture)] {
        std::string why;
        const auto bytes = engine::codec::encodeJpeg(*tex, kJpegQuality, &why);
        if (bytes.empty()) throw std::runtime_error("the image could not be encoded: " + why);
        if (!engine::codec::writeFile(path, bytes)) throw std::runtime_error("the image could not be written to " + path);
    });
}

engine::Task DataManager::getImgFromURL(std::string imgLink, OnGetImg callback) {
    const std::string fileName = fileNameOf(imgLink);
    engine::net::RequestOptions options;
    options.url = imgLink;
    options.use = engine::net::BodyUse::Image;
    engine::net::HttpRequestPtr www = engine::net::HttpClient::of(engine::Engine::current()).start(options);
    // Done means decoded, too: the decoding runs on a worker.
    while (!www->isDone()) co_await engine::WaitForNextFrame{};

    mTex = www->texture();
    const engine::TexturePtr tex = mTex;  // overlapping requests overwrite mTex
    const bool image = tex && tex->width() >= kMinWidth;
    // While the save runs, a worker makes what drawing the image needs, so that the frame that
    // first shows it converts nothing (a 4096 x 4096 image would cost it well over a frame).
    if (image)
        if (engine::RenderSystem* rs = engine::RenderSystem::get()) rs->prepareAhead(tex);
    // The save comes before the hand-over. The image is handed over in the first frame that
    // finds the save (encoded and written on a worker) and the preparing both finished.
    engine::Job<void> saving;
    auto error = failureOf([&] {
        if (image) saving = SaveCollectionFile(fileName, tex);
    });
    auto preparing = [&] {
        engine::RenderSystem* rs = engine::RenderSystem::get();
        return image && rs && !rs->prepareFinished(*tex);
    };
    while ((saving && !saving.ready()) || preparing()) co_await engine::WaitForNextFrame{};
    if (!error) {
        error = failureOf([&] {
            if (saving) saving.take();  // raises what the save raised
            if (callback) callback(image ? tex : nullptr);
        });
    }
    if (error) {
        engine::logError("Render Image Error: " + *error);
        if (callback) callback(nullptr);
    }
    www.reset();
}

}  // namespace vantrel
