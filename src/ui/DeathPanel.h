#pragma once
// The game-over panel: the best score, the rarity line it earns (pulsing between two colours),
// the capture for sharing, and after two seconds the buttons: retry, share and rate.
#include "engine/task/Task.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "src/ui/IState.h"

namespace vantrel {

class NativeShare;

class DeathPanel : public IState<DeathPanel> {
public:
    engine::Ref<engine::Text> highScoreLbl;
    engine::Ref<engine::Text> achiveLbl;
    engine::Ref<engine::Button> retryBtn;
    engine::Ref<engine::Button> shareBtn;
    engine::Ref<engine::Button> rateBtn;
    engine::Ref<engine::GameObject> buttonGroup;
    engine::Ref<NativeShare> shareSheet;

    static constexpr double kButtonDelay = 2.0;

    // The rarity line for a best score: its index in the line table, or -1 (the label keeps
    // its text) for a negative score.
    static int achievementIndex(int bestScore);

    void getScoreInfo();
    void checkAchivement();
    engine::Task showButton();
    void onRetry();
    void onShareBtn();
    void onRateBtn();

    void onEnter() override;
    void onResume() override;
    void start() override;
    void remapRefs(const engine::CloneMap& map) override;
};

}  // namespace vantrel
