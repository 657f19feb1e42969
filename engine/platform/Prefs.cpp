/*
 * Holds preferences as one flat JSON object in memory and writes the whole of it back after each
 * change. open() loads the file and decides whether saving is allowed: a file that cannot be read,
 * or cannot be moved out of the way, turns on readOnly_, and changes then stay in memory. Keys
 * whose values have an unexpected form collect in unreadable_, and save() keeps a copy of the old
 * file before it replaces such values. Writing goes through a temporary file and a rename, so a
 * failed write leaves the previous file whole.
 */
#include "engine/platform/Prefs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Builds the flat object straight from parser events, so a deep file is refused at its second
// level instead of being built (and later written) recursively.
class FlatReader : public nlohmann::json_sax<nlohmann::json> {
public:
    nlohmann::json result = nlohmann::json::object();

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return put(v); }
    bool binary(binary_t&) override { return false; }
    // Returning false stops the parse. In {"a":1,"b":{"c":2}} the outer brace finds depth_ 0 and
    // passes, the inner one finds 1 and ends it.
    bool start_object(std::size_t) override { return depth_++ == 0; }
    bool key(string_t& k) override {
        key_ = k;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override { return false; }
    bool end_array() override { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    template <typename T>
    bool put(T&& v) {
        if (depth_ != 1) return false;  // a bare value at the top
        // A key that occurs twice keeps its last value.
        result[key_] = std::forward<T>(v);
        return true;
    }
    int depth_ = 0;
    std::string key_;
};

bool readableInt(const nlohmann::json& v) {
    if (!v.is_number_integer()) return false;
    // Unsigned values are tested before any conversion: 18446744073709551615 read as int64_t would
    // become -1 and pass. 3000000000 is refused here because it exceeds the int maximum,
    // 2147483647.
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max());
    const auto i = v.get<int64_t>();
    return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
}

enum class ReadStatus { Ok, Missing, Unreadable };

// Reads a whole regular file. Non-blocking open so a FIFO in the file's place cannot hang the
// start; anything but a regular file counts as unreadable.
ReadStatus readFile(const fs::path& file, std::string& out, std::string& why) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Only a file that does not exist counts as missing. Any other failure, such as denied
        // permission, has to stay distinct, because open() lets a missing file be created by the
        // next save.
        if (errno == ENOENT) return ReadStatus::Missing;
        why = std::strerror(errno);
        return ReadStatus::Unreadable;
    }
    // Zeroed so that st_mode holds no file type if fstat fails, which the message below relies on.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd);
        return ReadStatus::Unreadable;
    }
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            ::close(fd);
            return ReadStatus::Unreadable;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadStatus::Ok;
}

std::string joinKeys(const std::set<std::string>& keys) {
    std::string s;
    for (const auto& k : keys) s += (s.empty() ? "" : ", ") + k;
    return s;
}

}  // namespace

// Tries prefs.json.corrupt, then prefs.json.corrupt.2 and so on, and never replaces an existing
// copy. Each attempt must end with rc 0 or with errno set: EEXIST moves on to the next number, any
// other error ends the search.
std::optional<fs::path> setAside(const fs::path& file, bool keepOriginal, std::string* why) {
    constexpr int kMaxCopies = 1000;
    int lastErr = 0;
    for (int n = 1; n <= kMaxCopies; ++n) {
        fs::path aside = file;
        aside += n == 1 ? std::string(".corrupt") : ".corrupt." + std::to_string(n);
        int rc;
        if (keepOriginal) {
            // A hard link is enough as a copy because save() renames a new file over the old name
            // and never writes into the old one; writing in place would change the copy too.
            rc = ::link(file.c_str(), aside.c_str());
            if (rc != 0 && errno != EEXIST) {
                // No hard links here (some file systems): a copy that refuses to replace.
                std::error_code ec;
                if (fs::exists(aside, ec)) {
                    errno = EEXIST;
                } else if (fs::copy_file(file, aside, fs::copy_options::none, ec)) {
                    rc = 0;
                } else {
                    // A copy that failed without giving an error still needs a nonzero errno for
                    // the check after the branches.
                    errno = ec ? ec.value() : EIO;
                }
            }
        } else {
            rc = ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && errno == EINVAL) {
                // File systems without the no-replace flag: link then unlink never replaces either.
                rc = ::link(file.c_str(), aside.c_str());
                if (rc == 0 && ::unlink(file.c_str()) != 0) {
                    // Saved because the unlink that takes back the new name may overwrite errno.
                    // Afterwards the file has only its old name again.
                    const int e = errno;
                    ::unlink(aside.c_str());
                    errno = e;
                    rc = -1;
                }
            }
        }
        if (rc == 0) return aside;
        lastErr = errno;
        if (lastErr != EEXIST) break;
    }
    if (why) *why = lastErr == EEXIST ? "every name up to .corrupt." + std::to_string(kMaxCopies) + " is taken"
                                      : std::string(std::strerror(lastErr));
    return std::nullopt;
}

Prefs& Prefs::instance() {
    static Prefs p;
    return p;
}

// With no file_, save() returns at once. open() also starts here, so nothing from an earlier file
// carries over.
void Prefs::openInMemory() {
    file_.reset();
    data_ = nlohmann::json::object();
    readOnly_ = false;
    unreadable_.clear();
    copied_.clear();
}

// Malformed text, nesting, arrays and a bare top-level value all give nullopt, and so does empty
// text; open() therefore moves an empty file aside.
std::optional<nlohmann::json> Prefs::parseFlat(std::string_view text) {
    FlatReader reader;
    if (!nlohmann::json::sax_parse(text, &reader)) return std::nullopt;
    return std::move(reader.result);
}

void Prefs::open(const fs::path& file) {
    openInMemory();
    file_ = file;
    std::string text, why;
    switch (readFile(file, text, why)) {
        // file_ stays set, so the first save creates the file.
        case ReadStatus::Missing: return;
        case ReadStatus::Unreadable:
            readOnly_ = true;
            log("Preferences file " + file.string() + " cannot be read (" + why +
                "); it is left as it is, and defaults are used without saving");
            return;
        case ReadStatus::Ok: break;
    }
    if (auto parsed = parseFlat(text)) {
        data_ = std::move(*parsed);
        // Values such as true, null or 1.5 stay in data_ and are written back by later saves, but
        // their keys are noted so that a copy is kept first.
        for (const auto& [key, value] : data_.items())
            if (!value.is_string() && !readableInt(value)) unreadable_.insert(key);
        return;
    }
    if (auto aside = setAside(file, /*keepOriginal=*/false, &why)) {
        log("Preferences file " + file.string() + " could not be read; moved aside as " +
            aside->filename().string() + " and defaults are used");
    } else {
        readOnly_ = true;
        log("Preferences file " + file.string() + " could not be read and could not be moved aside (" + why +
            "); defaults are used without saving");
    }
}

void Prefs::noteUnreadable(const std::string& key) const {
    // A string read through getInt() passes the check at load and is only noted here. Keys in
    // copied_ are skipped, or each further read would cause another copy at the next save.
    if (file_ && !readOnly_ && !copied_.count(key)) unreadable_.insert(key);
}

int Prefs::getInt(const std::string& key, int defaultValue) const {
    auto it = data_.find(key);
    if (it == data_.end()) return defaultValue;
    if (!readableInt(*it)) {
        noteUnreadable(key);
        return defaultValue;
    }
    return static_cast<int>(it->get<int64_t>());
}

std::string Prefs::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = data_.find(key);
    if (it == data_.end()) return defaultValue;
    if (!it->is_string()) {
        noteUnreadable(key);
        return defaultValue;
    }
    return it->get<std::string>();
}

void Prefs::setInt(const std::string& key, int value) {
    // A value of another form is written over only once a copy is kept, asked for or not.
    if (auto it = data_.find(key); it != data_.end() && !readableInt(*it)) noteUnreadable(key);
    data_[key] = value;
    // The value is new, so an earlier copy no longer covers it.
    copied_.erase(key);
    save();
}

void Prefs::setString(const std::string& key, const std::string& value) {
    if (auto it = data_.find(key); it != data_.end() && !it->is_string()) noteUnreadable(key);
    data_[key] = value;
    copied_.erase(key);
    save();
}

void Prefs::deleteKey(const std::string& key) {
    // unreadable_ is left alone: if the key was noted at load, save() still copies the file before
    // the value disappears from it.
    data_.erase(key);
    save();
}

void Prefs::deleteAll() {
    data_ = nlohmann::json::object();
    save();
}

void Prefs::save() {
    if (!file_ || readOnly_) return;
    std::error_code ec;
    // With no file on disk there is nothing to lose, so no copy is needed.
    if (!unreadable_.empty() && fs::exists(*file_, ec)) {
        std::string why;
        const std::string keys = joinKeys(unreadable_);
        if (auto copy = setAside(*file_, /*keepOriginal=*/true, &why)) {
            log("Preferences file " + file_->string() + " holds " + keys +
                " in a form the game does not read; kept a copy as " + copy->filename().string() +
                " before writing over it");
        } else {
            // From here on changes live only in memory, which keeps the one existing file intact.
            readOnly_ = true;
            log("Preferences file " + file_->string() + " holds " + keys +
                " in a form the game does not read and no copy could be kept (" + why +
                "); it is not written over");
            return;
        }
    }
    copied_.insert(unreadable_.begin(), unreadable_.end());
    unreadable_.clear();
    if (file_->has_parent_path()) fs::create_directories(file_->parent_path(), ec);
    // The temporary file sits in the same folder because rename cannot cross file systems; within
    // one, it replaces the old file in a single step.
    fs::path tmp = *file_;
    tmp += ".tmp";
    // Invalid UTF-8 in a value is replaced rather than failing the whole write.
    const std::string text = data_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log("Preferences could not be written to " + file_->string());
        return;
    }
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        // A write may take only part of the text, so the next one starts where it stopped.
        done += static_cast<size_t>(n);
    }
    // Flushed before the rename, so that a crash cannot leave the real name on unwritten data. The
    // calls stand left of && ok so that both run even after a failed write; otherwise the
    // descriptor would leak.
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), file_->c_str()) != 0) {
        ::unlink(tmp.c_str());
        log("Preferences could not be written to " + file_->string());
    }
}

}  // namespace engine
