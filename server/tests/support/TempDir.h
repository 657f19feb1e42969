// The game tests' scratch folder, with the two spellings the server tests use.
#pragma once

#include "tests/support/ScratchDir.h"

#include <filesystem>
#include <string>

namespace vantrel::server::testing {

class TempDir : public testsupport::ScratchDir {
public:
    TempDir() : ScratchDir("server") {}
    const std::filesystem::path& path() const { return ScratchDir::path; }
    std::string file(const std::string& name) const { return (ScratchDir::path / name).string(); }
};

}  // namespace vantrel::server::testing
