#pragma once
// The engine log. Lines are written as given: no timestamp, level or prefix is added, because
// tests and operators match them literally. One call is one line: control characters inside it
// (a newline or NUL in a setting or an address) are written as escapes (\n, \r, \t, \xHH), so
// a value can never forge a line of its own. Sinks: standard error (on by default), an optional
// file, and any number of capture buffers that tests install (they get the escaped line).
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log {
public:
    static Log& instance();

    void write(std::string_view line);
    // Same text as write(); kept separate so a backend may colour or route errors differently.
    void error(std::string_view line) { write(line); }

    void setStderr(bool on) { toStderr_ = on; }
    bool openFile(const std::string& path);  // false if the file cannot be opened
    void closeFile();

    // Capture: every line written while a capture is active is also appended to it.
    void pushCapture(std::vector<std::string>* sink) { captures_.push_back(sink); }
    void popCapture(std::vector<std::string>* sink);

private:
    bool toStderr_ = true;
    std::ofstream file_;
    std::vector<std::vector<std::string>*> captures_;
};

// The line with every control character (below 0x20, and 0x7f) written as an escape.
std::string escapeControl(std::string_view line);

inline void log(std::string_view line) { Log::instance().write(line); }
inline void logError(std::string_view line) { Log::instance().error(line); }

// RAII capture for tests: collects lines, optionally silencing standard error meanwhile.
class LogCapture {
public:
    explicit LogCapture(bool silence = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    size_t count(std::string_view line) const;           // exact matches
    size_t countPrefix(std::string_view prefix) const;   // lines starting with prefix
    bool contains(std::string_view line) const { return count(line) > 0; }
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    bool silenced_;
};

}  // namespace engine
