#pragma once
// The preference store: integer and text values under string keys, kept as one flat JSON object
// in a file (prefs.json in the data folder). Every set writes the file through an atomic
// replace, so a crash leaves either the old file or the new one.
//
// The player's data is never silently lost:
// - A file that is not a flat object (unparseable, nested, too deep, not an object) is moved
//   aside as "<file>.corrupt" (then "<file>.corrupt.2", ".3", ...: no copy is ever written
//   over), one line says so, and defaults are used.
// - A value the game cannot read as it asks (a text or 500.0 where a whole number is asked, a
//   number past the int range) reads as the default; before the store first writes over that
//   file it keeps a numbered copy the same way and logs one line naming the key.
// - A file that exists but cannot be read (permissions, a folder in its place) is left alone:
//   the store runs on defaults in memory and never writes over it.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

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
    // True while changes stay in memory because the file could not be read or kept aside.
    bool readOnly() const { return readOnly_; }

    // Reads the text of a preferences file. Nullopt when it is not a flat object of keys to
    // scalars (nesting is refused at the first level, so depth costs nothing).
    static std::optional<nlohmann::json> parseFlat(std::string_view text);

private:
    void save();
    void noteUnreadable(const std::string& key) const;

    nlohmann::json data_ = nlohmann::json::object();
    std::optional<std::filesystem::path> file_;
    bool readOnly_ = false;
    // Keys found in a form the game could not read and not yet kept in a copy; a copy is kept
    // before the next write. `copied_` stops a key read again and again from making new copies.
    mutable std::set<std::string> unreadable_;
    std::set<std::string> copied_;
};

// Gives `file` a free name "<file>.corrupt", "<file>.corrupt.2", ... without ever replacing an
// existing one. `keepOriginal` leaves `file` in place (a hard link, else a copy). The new path,
// or nullopt with `why` set when it could not be done.
std::optional<std::filesystem::path> setAside(const std::filesystem::path& file, bool keepOriginal,
                                              std::string* why = nullptr);

}  // namespace engine
