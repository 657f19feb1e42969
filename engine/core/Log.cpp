/*
 * Passes each line, with its control characters escaped, through one process-wide Log to standard
 * error, an open file and the registered capture buffers. A LogCapture registers its own vector
 * when built and withdraws it when destroyed, so its counts see just the lines written in between.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {
bool g_stderrBeforeSilence = true;
// Silencing captures now alive; with nested ones, standard error stays off until the last of them
// ends.
int g_silenceDepth = 0;
}  // namespace

Log& Log::instance() {
    static Log log;
    return log;
}

std::string escapeControl(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 8);
    for (const char ch : line) {
        // Unsigned, so UTF-8 bytes from 0x80 up pass through unchanged; as a negative char they
        // would compare below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                static const char* kHex = "0123456789abcdef";
                out += "\\x";
                // High digit first: byte 0x1b gives 1 and b, written \x1b.
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
            }
        }
    }
    return out;
}

void Log::write(std::string_view raw) {
    const bool clean = std::none_of(raw.begin(), raw.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f;
    });
    // Declared out here because the view below may point into it; a line without control
    // characters is never copied.
    std::string escaped;
    if (!clean) escaped = escapeControl(raw);
    const std::string_view line = clean ? raw : std::string_view(escaped);
    if (toStderr_) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (file_.is_open()) {
        file_ << line << '\n';
        file_.flush();
    }
    for (auto* sink : captures_) sink->emplace_back(line);
}

bool Log::openFile(const std::string& path) {
    // Opening a stream that is already open fails, so the previous file is closed first.
    file_.close();
    file_.open(path, std::ios::out | std::ios::app);
    return file_.is_open();
}

void Log::closeFile() { file_.close(); }

void Log::popCapture(std::vector<std::string>* sink) {
    auto it = std::find(captures_.begin(), captures_.end(), sink);
    if (it != captures_.end()) captures_.erase(it);
}

LogCapture::LogCapture(bool silence) : silenced_(silence) {
    Log::instance().pushCapture(&lines_);
    if (silenced_) {
        if (g_silenceDepth++ == 0) g_stderrBeforeSilence = true;
        Log::instance().setStderr(false);
    }
}

LogCapture::~LogCapture() {
    // Log holds a bare pointer to lines_, so it must go before the vector does.
    Log::instance().popCapture(&lines_);
    if (silenced_ && --g_silenceDepth == 0) Log::instance().setStderr(g_stderrBeforeSilence);
}

size_t LogCapture::count(std::string_view line) const {
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

size_t LogCapture::countPrefix(std::string_view prefix) const {
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
        // A line shorter than the prefix compares unequal, and an empty prefix matches every line.
        return l.compare(0, prefix.size(), prefix) == 0;
    }));
}

}  // namespace engine
