#pragma once
// A fresh folder of its own under the system's temporary folder, removed with everything in it
// when the owner goes. The name is unique (mkdtemp), so tests running at once never share one.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

class ScratchDir {
public:
    explicit ScratchDir(const std::string& label = "test") : path(make(label)) {}
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path / name; }
    std::string str() const { return path.string(); }

    const std::filesystem::path path;

private:
    static std::filesystem::path make(const std::string& label) {
        std::string tmpl = (std::filesystem::temp_directory_path() / ("vantrel-" + label + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a scratch folder from " + tmpl);
        return tmpl;
    }
};

}  // namespace testsupport
