#pragma once
// Every picture artgen draws, by the name of its file under assets/sprites (without ".png"),
// and the characters the avatar sprites are the layers of. Drawing is deterministic: the same
// catalogue, pixel for pixel, on every run.
#include <map>
#include <string>
#include <vector>

#include "tools/art/Canvas.h"
#include "tools/art/Characters.h"

namespace art {

struct Catalogue {
    std::map<std::string, Canvas> sprites;
    std::vector<Layers> avatars;
    const Canvas& at(const std::string& name) const { return sprites.at(name); }
};

Catalogue drawCatalogue();

}  // namespace art
