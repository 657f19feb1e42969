#pragma once
// Remote images, each downloaded once: after a download the image is kept as a JPEG (quality
// 75) in "Collection/" under PathManager::DLC(), named after the text that follows the last
// "/" of its address (a query string included, nothing decoded). A later request whose
// address ends in the same name is served from that file, at once and without any network.
// Downloads carry no headers and no time limit of their own; an image 40 pixels wide or less
// counts as no image. A download is decoded, and its cache file encoded and written, on the
// engine's workers, which also make it ready to draw (RenderSystem::prepareAhead) while frames
// are drawn: the callback comes in the first frame after all of that is finished (in a headless
// run, in the frame that sees the download finish, as the work is waited for there).
//
// A name that cannot be a file in the cache folder ("", ".", "..", longer than a file name may
// be) never matches a cache file and is never written: its save fails like any other.
#include <functional>
#include <string>

#include "engine/render/Texture.h"
#include "engine/task/Job.h"
#include "engine/task/Task.h"
#include "src/core/Singleton.h"

namespace vantrel {

class PathManager {
public:
    PathManager() = delete;
    // The persistent data folder followed by "/DLC/", computed on every read. When the folder
    // is missing it is created together with its "Collection/" folder.
    static std::string DLC();

private:
    static inline std::string _DLC;
};

class DataManager : public SingletonMono<DataManager> {
public:
    // The image, or null when none could be had.
    using OnGetImg = std::function<void(const engine::TexturePtr& getIMG)>;

    void GetImg(const std::string& imgLink, OnGetImg callback);

    // The text after the last "/", or the whole text when there is none.
    static std::string fileNameOf(const std::string& imgLink);
    // True for a name that can be one file inside the cache folder.
    static bool isCacheName(const std::string& name);

    static constexpr int kMinWidth = 41;
    static constexpr int kJpegQuality = 75;

private:
    engine::TexturePtr LoadCollectionFile(const std::string& getFileID);
    // Makes the folder and checks the name at once (raising on a name that cannot be a file);
    // the encoding and the writing run on a worker, and the job raises what they raised.
    engine::Job<void> SaveCollectionFile(const std::string& getFileID, engine::TexturePtr getTexture);
    engine::Task getImgFromURL(std::string imgLink, OnGetImg callback);

    engine::TexturePtr mTex;
};

}  // namespace vantrel
