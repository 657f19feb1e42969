#include "engine/platform/Prefs.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "engine/core/Log.h"

namespace engine {

namespace fs = std::filesystem;

Prefs& Prefs::instance() {
    static Prefs p;
    return p;
}

void Prefs::openInMemory() {
    file_.reset();
    data_ = nlohmann::json::object();
}

void Prefs::open(const fs::path& file) {
    file_ = file;
    data_ = nlohmann::json::object();
    std::error_code ec;
    if (!fs::exists(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    if (in) ss << in.rdbuf();
    bool ok = static_cast<bool>(in);
    nlohmann::json parsed;
    if (ok) {
        parsed = nlohmann::json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
        ok = !parsed.is_discarded() && parsed.is_object();
    }
    if (ok) {
        data_ = std::move(parsed);
        return;
    }
    fs::path aside = file;
    aside += ".corrupt";
    fs::rename(file, aside, ec);
    log("Preferences file " + file.string() + " could not be read; moved aside as " + aside.filename().string() +
        " and defaults are used");
}

int Prefs::getInt(const std::string& key, int defaultValue) const {
    auto it = data_.find(key);
    if (it == data_.end() || !it->is_number_integer()) return defaultValue;
    const auto v = it->get<int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return defaultValue;
    return static_cast<int>(v);
}

std::string Prefs::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = data_.find(key);
    if (it == data_.end() || !it->is_string()) return defaultValue;
    return it->get<std::string>();
}

void Prefs::setInt(const std::string& key, int value) {
    data_[key] = value;
    save();
}

void Prefs::setString(const std::string& key, const std::string& value) {
    data_[key] = value;
    save();
}

void Prefs::deleteKey(const std::string& key) {
    data_.erase(key);
    save();
}

void Prefs::deleteAll() {
    data_ = nlohmann::json::object();
    save();
}

void Prefs::save() const {
    if (!file_) return;
    std::error_code ec;
    if (file_->has_parent_path()) fs::create_directories(file_->parent_path(), ec);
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
        done += static_cast<size_t>(n);
    }
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), file_->c_str()) != 0) {
        ::unlink(tmp.c_str());
        log("Preferences could not be written to " + file_->string());
    }
}

}  // namespace engine
