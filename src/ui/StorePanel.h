#pragma once
// The avatar store: a row of avatar buttons that unlock with the best score (position i needs
// 15 x i points). The choice is stored and applied to the bird at every scene start.
#include <vector>

#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "src/ui/IState.h"

namespace vantrel {

class StorePanel : public IState<StorePanel> {
public:
    engine::Ref<engine::Button> backBtn;
    std::vector<engine::Sprite> avaBacks;
    std::vector<engine::Sprite> avaFronts;
    std::vector<engine::Ref<engine::Button>> avaBtns;  // named "0", "1", ...; child 0 is the lock
    int curAvaNo = 0;

    static constexpr int kPointsPerAvatar = 15;

    void checkValidAvatar();
    void onAvaClick(int getNo);
    void onBackBtn();

    void onEnter() override;
    void onResume() override;

    void start() override;
    void remapRefs(const engine::CloneMap& map) override;

private:
    void apply(int n);
};

}  // namespace vantrel
