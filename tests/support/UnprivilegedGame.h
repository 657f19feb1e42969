#pragma once
// The game run by a user whom file permissions bind. Root reads every file, so under root it
// runs as "nobody" (setpriv), who may not be able to reach the build at all: a clone in root's
// home is closed to everyone else. So the game always runs from a copy of its executable, with
// a copy of its assets beside it, in a scratch folder open to every user; any other user runs
// that copy as itself. A test may lock parts of the copy to see how the game takes it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/OfflineServers.h"
#include "tests/support/RunExe.h"
#include "tests/support/ScratchDir.h"

namespace testsupport {

class UnprivilegedGame {
public:
    UnprivilegedGame() {
        namespace fs = std::filesystem;
        constexpr auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(dir_.path, open);
        // A link costs nothing where the build and the scratch folder share a file system; it
        // shares the build's mode too, so it serves only when everyone may run that.
        std::error_code ec;
        fs::create_hard_link(VANTREL_EXE, exe(), ec);
        if (ec || (fs::status(exe()).permissions() & fs::perms::others_exec) == fs::perms::none) {
            fs::remove(exe());
            fs::copy_file(VANTREL_EXE, exe());
            fs::permissions(exe(), open);
        }
        fs::copy(VANTREL_ASSET_DIR, assets(), fs::copy_options::recursive);
        fs::permissions(assets(), open);
        for (const auto& e : fs::recursive_directory_iterator(assets()))
            fs::permissions(e.path(), e.is_directory() ? open : fs::perms::owner_read | fs::perms::owner_write |
                                                               fs::perms::group_read | fs::perms::others_read);
        if (::geteuid() != 0) return;
        wrapper_ = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        // The temporary folder itself may be closed to that user (TMPDIR in a private place).
        const std::string probe = wrapper_ + " /bin/sh -c 'test -r " + offlineSettingsFile() + " && exec " +
                                  exe().string() + " --version' >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0)
            why_ = "the user nobody cannot run the game from " + dir_.str() + " (setpriv missing, or " +
                   fs::temp_directory_path().string() + " closed to that user)";
    }

    // Why the game cannot run this way here, in one line; empty when it can.
    const std::string& unavailable() const { return why_; }
    // The copy's executable, and its assets beside it, where it finds them by itself.
    std::filesystem::path exe() const { return dir_.path / "vantrel"; }
    std::filesystem::path assets() const { return dir_.path / "assets"; }
    // Whether that user may read `path` (open a file, list a folder).
    bool mayRead(const std::filesystem::path& path) const {
        if (wrapper_.empty()) return ::access(path.c_str(), R_OK) == 0;
        return std::system((wrapper_ + " test -r " + path.string()).c_str()) == 0;
    }

    // Runs the copy as that user (see runExe).
    ExeResult run(const std::string& args) const { return runExe(args, wrapper_, exe().string()); }

private:
    ScratchDir dir_{"unprivileged"};
    std::string wrapper_;
    std::string why_;
};

}  // namespace testsupport
