#pragma once
// The preference store: integer and text values under string keys, kept as one JSON object in a
// file (prefs.json in the data folder). Every set writes the file through an atomic replace, so
// a crash leaves either the old file or the new one. A file that cannot be parsed is moved aside
// as "<file>.corrupt", one line is logged, and defaults are used: the player's data is never
// silently overwritten.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class Prefs {
public:
    static Prefs& instance();

    // Loads from `file`. A missing file is an empty store.
    void open(const std::filesystem::path& file);
    // Forgets the file: values live in memory only (tests, headless runs without a data folder).
    void openInMemory();

    int getInt(const std::string& key, int defaultValue = 0) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    bool hasKey(const std::string& key) const { return data_.contains(key); }
    void setInt(const std::string& key, int value);
    void setString(const std::string& key, const std::string& value);
    void deleteKey(const std::string& key);
    void deleteAll();

    const std::optional<std::filesystem::path>& file() const { return file_; }

private:
    void save() const;

    nlohmann::json data_ = nlohmann::json::object();
    std::optional<std::filesystem::path> file_;
};

}  // namespace engine
