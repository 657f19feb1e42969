/*
 * Answers the game and the console from a parsed snapshot of the ads file. Readers take a shared
 * pointer to a const State from current(), which reads the file again when its stamp differs, so a
 * reply in progress keeps its snapshot while another thread installs a newer one. change() edits a
 * copy of the ordered document under the folder lock, replaces the file and reads it back, so what
 * it publishes has passed the same parser as any load. Image files bypass the snapshot and are
 * read or written in the folder directly.
 */
#include "server/http/AdsCatalog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>

namespace vantrel::server {
namespace {

using protocol::Json;
using protocol::JsonError;
using Ordered = nlohmann::ordered_json;

// The console's own key on an ad; absent means shown.
constexpr const char* kShownKey = "Shown";

struct ImageType {
    std::string_view extension;
    std::string_view contentType;
};
constexpr std::array<ImageType, 4> kImageTypes = {{
    {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"}}};

// The name must be longer than the extension, so ".png" alone has no type. The comparison is
// case-sensitive: "a.PNG" has none either.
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
        // std::isalnum is undefined for negative values, which a plain char above 0x7F may be.
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

// std::stoll stops at the first character it cannot use, so the whole key must have been consumed:
// "12x" uses 2 of 3 characters and is refused. A failed conversion sets `used` to 0 and ends in
// the same error.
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

// Which file is at a path, and which version of it.
struct Stamp {
    // A rename over the path shows as another inode, and a rewrite in place as another size or
    // modification time.
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const std::filesystem::path& file) {
    struct stat st {};
    // All zeros stands for "no file to be seen"; current() tests the inode for it.
    if (::stat(file.c_str(), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// A link the game's opener takes: http, https or market, no spaces or control characters.
std::string linkFault(std::string_view link) {
    if (link.size() > 2048) return "the link is longer than 2048 bytes";
    bool schemeOk = false;
    for (std::string_view scheme : {"http://", "https://", "market://"}) {
        if (link.size() > scheme.size() && link.substr(0, scheme.size()) == scheme) schemeOk = true;
    }
    if (!schemeOk) return "the link must start with http://, https:// or market:// and name something";
    for (char c : link) {
        // Compared unsigned: as a signed char, a UTF-8 byte above 0x7F would be negative and count
        // as a control character.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\')
            return "the link holds a space, a control character or one of \" < > \\";
    }
    return {};
}

// Writes `text` to `file` so that a reader finds either the old file or the whole new one, and
// a power cut leaves one of the two: a new file beside it, synced, renamed over it, the folder
// synced.
void writeAtomically(const std::filesystem::path& file, std::string_view text) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    // The temporary file is in the target's own folder because a rename cannot cross file systems.
    // Its leading dot keeps image() from serving it, since isPlainFileName refuses such names.
    std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw AdsEditError(500, "cannot write in the ads folder " + folder.string());
    // mkostemp creates the file for its owner alone; this lets servers running as other users read
    // it.
    bool ok = ::fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        // A write may take only part of the text, so the loop goes on from what was taken. A
        // result of 0 or less counts as failure.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename; otherwise a power cut could leave the new name
    // on an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close() comes first in the expression so that it runs even after an earlier failure, and its
    // own error counts too.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        throw AdsEditError(500, "cannot write " + file.string());
    }
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Holds the ads folder's lock: changes from several servers to one file take turns.
class FolderLock {
public:
    // Locks the folder and not the ads file, because each change puts a new inode at the file's
    // path and a lock on the old one would no longer exclude anybody. Waits until the lock is
    // free. As each object opens the folder itself, two threads of one server also exclude each
    // other; closing the descriptor releases the lock.
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw AdsEditError(500, "cannot lock the ads folder");
    }
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

}  // namespace

// One reading of the file, not altered once published. `hidden` has an entry only for ads that are
// not shown, so its users test for presence, not for the value. Its index is the position in the
// app's "Ads" array, the same in `apps` and `document`.
struct AdsCatalog::State {
    std::map<std::int32_t, protocol::AdsProviderModel> apps;
    std::map<std::pair<std::int32_t, std::size_t>, bool> hidden;
    Ordered document;  // the file as read, key order kept, for writing it back
    Stamp stamp;
};

// The mutex is on the heap so that the catalog can be moved. A moved-from catalog has none left,
// so its methods that lock must not be called.
AdsCatalog::AdsCatalog() : mutex_(std::make_unique<std::mutex>()), state_(std::make_shared<State>()) {}
AdsCatalog::AdsCatalog(AdsCatalog&& other) noexcept = default;
AdsCatalog::~AdsCatalog() = default;

std::shared_ptr<const AdsCatalog::State> AdsCatalog::read(const std::filesystem::path& file) {
    auto state = std::make_shared<State>();
    // Stamped before the file is opened: if it is replaced in between, the old stamp differs from
    // the file's and current() reads again. Stamped afterwards, old content could pass as new.
    state->stamp = stampOf(file);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the ads file " + file.string());
    try {
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const Json::Document doc = Json::parse(text);
        if (!doc.is_object()) throw std::runtime_error("the ads file must hold one JSON object");
        for (const auto& [key, value] : doc.items()) {
            auto provider = Json::readDocument<protocol::AdsProviderModel>(value);
            // Later code dereferences Ads and Content without a test and relies on absent keys
            // being filled here.
            Json::fillAbsent(provider);
            const std::int32_t app = parseAppId(key);
            if (const auto ads = value.find("Ads"); ads != value.end() && ads->is_array()) {
                for (std::size_t i = 0; i < ads->size(); ++i) {
                    const auto& ad = (*ads)[i];
                    if (ad.is_object() && ad.contains(kShownKey) && ad[kShownKey] == false) state->hidden[{app, i}] = true;
                }
            }
            state->apps[app] = std::move(provider);
        }
        // Parsed a second time because this form keeps the key order, and keys the model does not
        // know, for change() to write back.
        state->document = Ordered::parse(text);
    } catch (const JsonError& e) {
        throw std::runtime_error("ads file " + file.string() + ": " + e.what());
    }
    return state;
}

AdsCatalog AdsCatalog::load(const std::filesystem::path& file) {
    AdsCatalog catalog;
    catalog.state_ = read(file);
    catalog.file_ = file;
    catalog.folder_ = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    return catalog;
}

std::shared_ptr<const AdsCatalog::State> AdsCatalog::current() const {
    // Held across the stat and the reading, so when the file changes one caller reads it and the
    // others wait for that result.
    std::lock_guard lock(*mutex_);
    if (!file_.empty()) {
        const Stamp now = stampOf(file_);
        // A file that is gone or cannot be read for a moment keeps what was read last.
        if (now.inode != 0 && !(now == state_->stamp)) {
            try {
                // When read() throws, the assignment does not happen: the old state keeps its old
                // stamp, and the next call tries again.
                state_ = read(file_);
            } catch (const std::exception&) {
            }
        }
    }
    return state_;
}

std::string AdsCatalog::listReply(std::int32_t appId, std::string_view base) const {
    const auto state = current();
    protocol::AdsResponseMessage message;
    message.status = "OK";
    if (auto it = state->apps.find(appId); it != state->apps.end()) {
        // A copy, so filtering the ads and completing their addresses leaves the shared snapshot
        // as it was.
        message.Data = it->second;
        std::vector<protocol::AdsModel> shown;
        for (std::size_t i = 0; i < message.Data->Ads->size(); ++i) {
            // `i` counts hidden ads too, so the lookup must use the position in the file and not
            // the one in `shown`.
            if (state->hidden.count({appId, i})) continue;
            protocol::AdsModel ad = (*message.Data->Ads)[i];
            if (ad.Content->starts_with('/')) ad.Content = std::string(base) + *ad.Content;
            shown.push_back(std::move(ad));
        }
        message.Data->Ads = std::move(shown);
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
    // O_NOFOLLOW refuses a symbolic link as the file itself. O_NONBLOCK keeps the open from
    // hanging on a named pipe, which the S_ISREG test then turns away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    Image img{{}, std::string(*type)};
    struct stat st {};
    // Asks the open descriptor and not the path, so type and size belong to the file that is read
    // even if the name is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::size_t>(st.st_size) <= kMaxImageBytes;
    if (ok) {
        img.bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (ok && got < img.bytes.size()) {
            const ssize_t n = ::read(fd, img.bytes.data() + got, img.bytes.size() - got);
            // An end of file before the expected size also fails, so a file that shrinks is not
            // served with a tail of zero bytes.
            ok = n > 0;
            if (ok) got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return img;
}

// Hidden ads are listed too, with `shown` false. The index given here is the one change() takes.
std::vector<AdsCatalog::Entry> AdsCatalog::entries() const {
    const auto state = current();
    std::vector<Entry> out;
    for (const auto& [app, provider] : state->apps) {
        for (std::size_t i = 0; i < provider.Ads->size(); ++i)
            out.push_back({app, i, (*provider.Ads)[i], state->hidden.count({app, i}) == 0});
    }
    return out;
}

std::pair<AdsCatalog::Entry, AdsCatalog::Entry> AdsCatalog::change(std::int32_t appId, std::size_t index,
                                                                   const Change& change) {
    if (file_.empty()) throw AdsEditError(409, "this server serves no ads file (give one with --ads FILE)");
    if (change.linkUrl) {
        if (const std::string fault = linkFault(*change.linkUrl); !fault.empty()) throw AdsEditError(400, fault);
    }
    // The 5 is the length of "/ads/": the rest must be a plain name, which rules out subfolders.
    if (change.content && !(change.content->starts_with("/ads/") && isPlainFileName(change.content->substr(5)) &&
                            contentTypeOf(*change.content)))
        throw AdsEditError(400, "an image must be one of the ads folder's, as /ads/NAME");
    // Taken before the file is looked at and held until the return. Without it two servers could
    // start from the same text, and the later rename would undo the earlier change.
    FolderLock lock(folder_);
    // From the file as it is now: another server may have changed it.
    const auto before = current();
    Ordered document = before->document;
    const std::string key = std::to_string(appId);
    // The order of the tests matters: on a document that is not const, [] adds a missing key and
    // lengthens an array that is too short, so presence and range are settled before each access.
    if (!document.contains(key) || !document[key].is_object() || !document[key].contains("Ads") ||
        !document[key]["Ads"].is_array() || index >= document[key]["Ads"].size() ||
        !document[key]["Ads"][index].is_object())
        throw AdsEditError(404, "app " + key + " has no ad " + std::to_string(index));
    Ordered& ad = document[key]["Ads"][index];
    if (change.linkUrl) ad["LinkUrl"] = *change.linkUrl;
    if (change.content) ad["Content"] = *change.content;
    if (change.shown) {
        if (*change.shown) {
            // An absent key already means shown, so the key is removed and not set to true.
            ad.erase(kShownKey);
        } else {
            ad[kShownKey] = false;
        }
    }
    const Entry was = {appId, index, (*before->apps.at(appId).Ads)[index], before->hidden.count({appId, index}) == 0};
    writeAtomically(file_, document.dump(2) + "\n");
    std::shared_ptr<const State> after;
    try {
        after = read(file_);
    } catch (const std::exception& e) {
        throw AdsEditError(500, e.what());
    }
    {
        std::lock_guard guard(*mutex_);
        // Published at once, so this server's next reader has the change without reading the file
        // again.
        state_ = after;
    }
    return {was, {appId, index, (*after->apps.at(appId).Ads)[index], after->hidden.count({appId, index}) == 0}};
}

std::string AdsCatalog::storeImage(std::string_view bytes, std::string_view extension) {
    if (file_.empty()) throw AdsEditError(409, "this server serves no ads file (give one with --ads FILE)");
    unsigned char random[12];
    // A short result is refused as well, since the rest of the array would be uninitialised.
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        throw AdsEditError(500, "no random numbers for a file name");
    std::string name = "ad-";
    for (unsigned char b : random) {
        // High half first: byte 0xA7 becomes "a7". The 12 bytes give 24 digits, so with "ad-" and
        // ".png" the name has 31 characters and passes isPlainFileName when image() is asked for
        // it.
        name += "0123456789abcdef"[b >> 4];
        name += "0123456789abcdef"[b & 15];
    }
    name += extension;
    // A new name each time: the picture a cached client still asks for stays.
    writeAtomically(folder_ / name, bytes);
    return "/ads/" + name;
}

}  // namespace vantrel::server
