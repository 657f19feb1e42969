#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {
bool g_stderrBeforeSilence = true;
int g_silenceDepth = 0;
}  // namespace

Log& Log::instance() {
    static Log log;
    return log;
}

void Log::write(std::string_view line) {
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
    Log::instance().popCapture(&lines_);
    if (silenced_ && --g_silenceDepth == 0) Log::instance().setStderr(g_stderrBeforeSilence);
}

size_t LogCapture::count(std::string_view line) const {
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

size_t LogCapture::countPrefix(std::string_view prefix) const {
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
        return l.compare(0, prefix.size(), prefix) == 0;
    }));
}

}  // namespace engine
