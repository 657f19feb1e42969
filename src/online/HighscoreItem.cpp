/*
 * Writes a player's name and score into the row's labels, and repoints its label handles through a
 * clone map.
 */
#include "src/online/HighscoreItem.h"

namespace vantrel {

void HighscoreItem::SetHighScore(const std::string& getName, int getScore) {
    username->text = getName;
    score->text = std::to_string(getScore);
}

void HighscoreItem::remapRefs(const engine::CloneMap& map) {
    map.remap(no);
    map.remap(username);
    map.remap(score);
}

}  // namespace vantrel
