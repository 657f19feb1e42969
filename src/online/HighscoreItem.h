#pragma once
// One row of the top five: rank, name and score labels. The rank is the scene's text.
#include <string>

#include "engine/scene/Component.h"
#include "engine/ui/Graphic.h"

namespace vantrel {

class HighscoreItem : public engine::ComponentT<HighscoreItem> {
public:
    engine::Ref<engine::Text> no;
    engine::Ref<engine::Text> username;
    engine::Ref<engine::Text> score;

    void SetHighScore(const std::string& getName, int getScore);
    void remapRefs(const engine::CloneMap& map) override;
};

}  // namespace vantrel
