#pragma once
// Where the game's files are, and the textures, sprites and clips loaded from them. Loaded once
// per process and shared, so a scene reload reads nothing from disk again. A PNG is read at
// once but decoded when it is first drawn.
#include <filesystem>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/render/Texture.h"

namespace vantrel::assets {

// The folder of assets that belongs to the executable at `exe`: the nearest `assets` or
// `share/vantrel` beside it or up to two folders above it (a build tree, an installed prefix's
// bin/), holding the scene file. A folder there that exists but may not be looked into counts
// as found, so that the start can name it (see unreadable). Empty when there is none.
std::string locateRoot(const std::filesystem::path& exe);

// What keeps the game from reading the assets under `dir`: the first folder it may not look
// into or list, or file it may not open, in `dir` and in its folders one level down, as
// "PATH (REASON)". Empty when all of it can be read. Missing folders and files are left to
// their users (a placeholder, or the scene's own error); a folder that may be looked into but
// not listed is taken as it is, since the game reads files by name.
std::string unreadable(const std::string& dir);

void setRoot(const std::string& dir);  // default: locateRoot of the running executable
const std::string& root();
std::string path(const std::string& relative);
// The font every label uses.
std::string fontPath();

// A texture from assets/<relative>; a plain white placeholder of the given size (and one log
// line) when the file is missing, so the game still runs.
engine::TexturePtr texture(const std::string& relative, int fallbackW = 64, int fallbackH = 64);
engine::Sprite sprite(const std::string& relative, float ppu = 100, int fallbackW = 64, int fallbackH = 64);
engine::AudioClipPtr clip(const std::string& relative);  // nullptr when missing
// Drops every cached texture and clip (before the audio device closes at exit).
void clearCache();

}  // namespace vantrel::assets
