/*
 * Tests how DataManager gets the image for a URL: from a file in DLC/Collection named after the
 * URL's last part, or else by a download that is decoded, saved as JPEG and then handed to a
 * callback. The fixture runs a local server that counts its image requests, which tells a download
 * from a cache hit. Many tests go through fetch, which runs frames until the callback has come.
 * The last two hold the job queue's workers instead, to stop the work between its steps.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "engine/task/JobQueue.h"
#include "src/online/DataManager.h"
#include "tests/support/LocalServers.h"
#include "tests/support/OnlineFixture.h"

using namespace vantrel;
namespace fs = std::filesystem;
using testsupport::HttpServer;

namespace {

// Half-transparent PNGs of any width: /img/<width>/<anything>.
std::string pngOf(int w) {
    // The height stays at 8, so only the width differs between images. The alpha of 0.5 shows
    // which copy a test got: the PNG decodes to RGBA32, the JPEG in the cache to RGB24.
    engine::Texture tex(w, 8);
    tex.fill({0.2f, 0.4f, 0.8f, 0.5f});
    const auto bytes = engine::codec::encodePng(tex);
    return std::string(bytes.begin(), bytes.end());
}

class ImageCacheTest : public testsupport::OnlineTest {
protected:
    ImageCacheTest() {
        srv_.server.Get(R"(/img/(\d+)/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            // Only /img/ requests count; /notimage/ and /missing/ leave hits_ as it is.
            ++hits_;
            res.set_content(pngOf(std::stoi(req.matches[1])), "image/png");
        });
        srv_.server.Get(R"(/notimage/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>", "text/html");
        });
        srv_.server.Get(R"(/missing/.*)", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        srv_.start();
        makeManager();
    }
    // The server's threads write hits_, so they must end before the members are destroyed. srv_ is
    // declared first and therefore destroyed last, which would be too late.
    ~ImageCacheTest() override { srv_.stop(); }
    // manager_ does not own the component, which lives in the scene. Call this again after a
    // restart of the engine or after destroying the object, or the pointer dangles.
    void makeManager() { manager_ = &scene().createObject("data").addComponent<DataManager>(); }

    // Asks for an image and runs frames (letting the network work) until its callback came.
    std::vector<engine::TexturePtr> fetch(const std::string& url, int maxFrames = 30) {
        // Gets one entry per callback, with a null texture for an image that failed. If it is
        // returned empty, no callback came within maxFrames frames.
        std::vector<engine::TexturePtr> got;
        bool called = false;
        manager_->GetImg(url, [&](const engine::TexturePtr& t) {
            called = true;
            got.push_back(t);
        });
        // For a cached image the callback runs inside GetImg, so called is already true here and
        // no frame is run.
        for (int i = 0; i < maxFrames && !called; ++i) framesSettled(1);
        return got;
    }
    fs::path collection() const { return dataDir_ / "DLC" / "Collection"; }
    std::vector<std::string> cached() const {
        std::vector<std::string> names;
        // directory_iterator throws on a missing folder, so a missing one is reported as an empty
        // cache. The order of its entries is unspecified, which is why the tests compare against
        // one name at most.
        if (fs::exists(collection()))
            for (const auto& e : fs::directory_iterator(collection())) names.push_back(e.path().filename().string());
        return names;
    }

    HttpServer srv_;
    std::atomic<int> hits_{0};  // counted on the server's threads
    DataManager* manager_ = nullptr;
};

}  // namespace

TEST_F(ImageCacheTest, DownloadsOnceThenServesFromDiskAcrossARestart) {
    const auto first = fetch(srv_.url("/img/64/pic.png"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(first[0]);
    EXPECT_EQ(first[0]->width(), 64);
    EXPECT_EQ(first[0]->format(), engine::Texture::Format::RGBA32) << "the download keeps its transparency";
    EXPECT_NEAR(first[0]->getPixel(1, 1).a, 0.5f, 0.01f);
    ASSERT_EQ(cached(), std::vector<std::string>{"pic.png"});
    // The loader goes by content, not by extension: a PNG of this image would come back as RGBA32,
    // as the download did above.
    const auto bytes = engine::codec::loadImageFile((collection() / "pic.png").string());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.texture->format(), engine::Texture::Format::RGB24) << "a .png name holds JPEG data";

    // Restart with the server gone: the answer comes inside the call, opaque, from the file.
    srv_.stop();
    // The new engine has a new scene, so the manager must be made again. The data folder stays,
    // and with it the cached file.
    startEngine();
    makeManager();
    std::vector<engine::TexturePtr> again;
    manager_->GetImg(srv_.url("/img/64/pic.png"), [&](const engine::TexturePtr& t) { again.push_back(t); });
    ASSERT_EQ(again.size(), 1u);
    ASSERT_TRUE(again[0]);
    EXPECT_EQ(again[0]->width(), 64);
    EXPECT_EQ(again[0]->format(), engine::Texture::Format::RGB24);
    // Nothing was even sent: a hit does not ask the server whether the image has changed.
    EXPECT_EQ(client_->running(), 0u);

    // Another address with the same last part is the same file.
    std::vector<engine::TexturePtr> other;
    // The .invalid domain never resolves and the local server is stopped, so a texture can only
    // come from disk. The cache key is pic.png alone; host, folders and width play no part.
    manager_->GetImg("http://elsewhere.invalid/x/pic.png", [&](const engine::TexturePtr& t) { other.push_back(t); });
    ASSERT_EQ(other.size(), 1u);
    EXPECT_TRUE(other[0]);
    EXPECT_EQ(hits_, 1);
}

TEST_F(ImageCacheTest, WidthFortyIsNoImageFortyOneIs) {
    struct Case {
        std::string path;
        bool image;
    };
    // The first two cases differ by one pixel of width, 40 against 41, at the same height of 8,
    // which pins the limit. The other two are a reply that is no image and a 404. All failures
    // look alike to the caller: one callback with a null texture.
    const Case cases[] = {{"/img/40/w40.png", false}, {"/img/41/w41.png", true}, {"/notimage/page.png", false},
                          {"/missing/gone.png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto got = fetch(srv_.url(c.path));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(static_cast<bool>(got[0]), c.image);
    }
    // A rejected image must leave no file, or the next request would be served from it.
    EXPECT_EQ(cached(), std::vector<std::string>{"w41.png"});
    EXPECT_EQ(countPrefix("Render Image Error: "), 0u) << "a failed download logs nothing";
}

TEST_F(ImageCacheTest, QueryStringIsPartOfTheName) {
    ASSERT_EQ(fetch(srv_.url("/img/50/ad.jpg?v=2&s=big")).size(), 1u);
    // Checked before the second fetch, which adds a file of its own.
    EXPECT_EQ(cached(), std::vector<std::string>{"ad.jpg?v=2&s=big"});
    EXPECT_TRUE(fetch(srv_.url("/img/50/ad.jpg?v=3")).at(0));
    EXPECT_EQ(hits_, 2) << "another query is another name";
}

TEST_F(ImageCacheTest, NamesThatCannotBeAFileFailWithoutTouchingAnythingOutside) {
    // The folders around the cache must come through untouched.
    fs::create_directories(dataDir_ / "DLC");
    const std::string longName(300, 'n');
    // The last parts are empty, a dot, and 300 letters, which is over the limit of 255. None can
    // name a file, so the image is downloaded but cannot be saved, and the caller gets null and
    // one error line.
    for (const std::string& path : std::vector<std::string>{"/img/60/", "/img/60/.", "/img/60/" + longName}) {
        SCOPED_TRACE(path);
        capture_.clear();
        // Taken anew for each path, since the count grows by one per round.
        const int before = hits_;
        auto got = fetch(srv_.url(path));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FALSE(got[0]);
        EXPECT_EQ(hits_, before + 1) << "never served from the cache";
        EXPECT_EQ(countPrefix("Render Image Error: "), 1u);
    }
    EXPECT_TRUE(cached().empty());
    // The exact listings of both parent folders would show a file written one or two levels too
    // high.
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(dataDir_)) top.push_back(e.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"DLC"});
    std::vector<std::string> dlc;
    for (const auto& e : fs::directory_iterator(dataDir_ / "DLC")) dlc.push_back(e.path().filename().string());
    EXPECT_EQ(dlc, std::vector<std::string>{"Collection"});
}

TEST(ImageCacheNames, LastPartOfTheAddressIfItCanBeAFile) {
    struct Case {
        std::string link, name;
        bool usable;
    };
    // The name is what follows the last slash, even one inside the query: b.png?x=1/2 gives 2.
    // Without a slash it is the whole link. Empty, one dot and two dots are refused because they
    // name folders, while three dots are an ordinary name. 255 characters pass and 256 do not. The
    // last link is built with its length of 12, so that the zero byte inside it survives; a name
    // with such a byte is refused.
    const Case cases[] = {
        {"http://h/a/b.png", "b.png", true},       {"http://h/a/b.png?x=1/2", "2", true},
        {"http://h/a/", "", false},                {"http://h/a/.", ".", false},
        {"http://h/a/..", "..", false},            {"http://h/a/...", "...", true},
        {"nolink", "nolink", true},                {"http://h/" + std::string(255, 'n'), std::string(255, 'n'), true},
        {"http://h/" + std::string(256, 'n'), std::string(256, 'n'), false},
        {std::string("http://h/a\0b", 12), std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataManager::fileNameOf(c.link), c.name) << c.link;
        // Judges the expected name rather than the result above, so a mistake in one function does
        // not hide one in the other.
        EXPECT_EQ(DataManager::isCacheName(c.name), c.usable) << c.name;
    }
}

TEST_F(ImageCacheTest, MissingCollectionFolderIsAMissAndTheSaveMakesItAgain) {
    ASSERT_TRUE(fetch(srv_.url("/img/50/a.png")).at(0));
    fs::remove_all(collection());
    // Asking for the path must not bring back the Collection folder as a side effect; the next
    // check relies on this call having been made.
    EXPECT_EQ(PathManager::DLC(), (dataDir_ / "DLC").string() + "/");
    EXPECT_FALSE(fs::exists(collection())) << "the folder is only made again by a save";
    ASSERT_TRUE(fetch(srv_.url("/img/50/a.png")).at(0));
    // The second fetch found no file and went to the server again.
    EXPECT_EQ(hits_, 2);
    EXPECT_EQ(cached(), std::vector<std::string>{"a.png"});
}

TEST_F(ImageCacheTest, ThrowingCallbackGetsAbsentAfterTheErrorLine) {
    std::vector<bool> calls;
    manager_->GetImg(srv_.url("/img/50/t.png"), [&](const engine::TexturePtr& t) {
        calls.push_back(static_cast<bool>(t));
        // Throws only for a real texture, so the second call, which carries null, returns normally
        // and ends the sequence.
        if (t) throw std::runtime_error("no room on screen");
    });
    // Waits for two calls, where fetch would stop after the first.
    for (int i = 0; i < 30 && calls.size() < 2; ++i) framesSettled(1);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(count("Render Image Error: no room on screen"), 1u);
}

TEST_F(ImageCacheTest, DownloadStopsWithItsComponent) {
    testsupport::SilentListener silent;
    bool called = false;
    manager_->GetImg(silent.url("/never.png"), [&](const engine::TexturePtr&) { called = true; });
    frames(10);
    // Shows that a request was really under way; otherwise the zero at the end would prove
    // nothing.
    EXPECT_EQ(client_->running(), 1u);
    scene().destroy(manager_->gameObject());
    frames(10);
    EXPECT_FALSE(called);
    EXPECT_EQ(client_->running(), 0u);
}

TEST_F(ImageCacheTest, TheCacheFileHoldsWhatTheEncoderGivesForTheDownloadedImage) {
    ASSERT_TRUE(fetch(srv_.url("/img/64/same.png")).at(0));
    const std::string png = pngOf(64);
    // The expected bytes start from the decoded PNG, not from the original texture, so they take
    // the same way as the download and share any rounding of the pixels.
    const auto decoded = engine::codec::decodeImage(std::vector<uint8_t>(png.begin(), png.end()));
    ASSERT_TRUE(decoded);
    const auto expected = engine::codec::encodeJpeg(*decoded.texture, DataManager::kJpegQuality);
    std::ifstream in(collection() / "same.png", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected);
}

TEST_F(ImageCacheTest, InARealTimeRunTheImageComesInALaterFrameOnceDecodedAndSaved) {
    // Lets results arrive in whichever frame they are ready, so the frames do not wait for the
    // workers.
    eng().jobs().setPickup(engine::JobQueue::Pickup::WhenReady);
    std::vector<engine::TexturePtr> got;
    {
        // No worker takes up a job until this scope ends, so the downloaded image stays undecoded
        // during the five frames.
        testsupport::HoldWorkers hold(eng().jobs());
        manager_->GetImg(srv_.url("/img/64/late.png"), [&](const engine::TexturePtr& t) { got.push_back(t); });
        testsupport::settleNetwork(*client_);
        frames(5);
        EXPECT_TRUE(got.empty()) << "downloaded, but its decoding waits for a worker; the frames go on";
        EXPECT_TRUE(cached().empty());
    }
    // Decoding and saving are separate jobs with a frame between them, so one round of settling is
    // not enough.
    for (int i = 0; i < 10 && got.empty(); ++i) {
        testsupport::settleWorkers(eng().jobs());
        frames(1);
    }
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0]->width(), 64);
    EXPECT_EQ(cached(), std::vector<std::string>{"late.png"}) << "saved before it was handed over";
}

TEST_F(ImageCacheTest, AManagerDestroyedWhileItsImageIsWorkedOnIsNeverCalledBack) {
    eng().jobs().setPickup(engine::JobQueue::Pickup::WhenReady);
    // The first round destroys the manager before decoding begins, the second after decoding but
    // before the save.
    for (const bool decoded : {false, true}) {
        SCOPED_TRACE(decoded ? "while it is saved" : "while it is decoded");
        makeManager();
        bool called = false;
        std::optional<testsupport::HoldWorkers> hold;
        // Must come before GetImg, so that decoding cannot start.
        if (!decoded) hold.emplace(eng().jobs());
        manager_->GetImg(srv_.url("/img/64/gone.png"), [&called](const engine::TexturePtr&) { called = true; });
        testsupport::settleNetwork(*client_);
        if (decoded) {
            // Lets the decoding finish first and only then holds the workers, so that it is the
            // save that gets stuck.
            testsupport::settleWorkers(eng().jobs());
            hold.emplace(eng().jobs());
        }
        frames(2);  // a decoded image goes to be saved, and waits for a worker
        scene().destroy(manager_->gameObject());
        frames(2);
        // The workers go free only after the manager is gone. The settling and the ten frames then
        // give a late callback or save every chance to show itself.
        hold.reset();
        testsupport::settleWorkers(eng().jobs());
        frames(10);
        EXPECT_FALSE(called);
        EXPECT_TRUE(cached().empty()) << "the work not begun was dropped";
    }
}
