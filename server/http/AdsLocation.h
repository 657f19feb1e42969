#pragma once
// Where a vantrel-server finds its ads when it is not told: beside its executable, so a build
// tree and an installed prefix each serve their own copy and no source path is compiled in.
#include <filesystem>
#include <string>

namespace vantrel::server {

// The ads file that belongs to the executable at `exe`: the nearest `ads/ads.json` or
// `share/vantrel-server/ads/ads.json` beside it or up to two folders above it (a build tree's
// server/, an installed prefix's bin/). Empty when there is none.
std::string locateAdsFile(const std::filesystem::path& exe);

// locateAdsFile of the running executable.
std::string locateAdsFileForThisExecutable();

// The operator console's pages that belong to the executable at `exe`, found the same way: the
// nearest folder `console/` or `share/vantrel-server/console/` holding an index.html. Empty when
// there is none.
std::string locateConsoleFolder(const std::filesystem::path& exe);
std::string locateConsoleFolderForThisExecutable();

}  // namespace vantrel::server
