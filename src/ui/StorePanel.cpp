/*
 * Lets the player pick an avatar: start() applies the stored choice, and each time the panel is
 * shown the buttons are locked or made clickable according to the best score. A click applies the
 * avatar to the player and stores its number for the next scene start. GameContainer::player must
 * exist before start() runs.
 */
#include "src/ui/StorePanel.h"

#include <charconv>
#include <stdexcept>

#include "engine/platform/Prefs.h"
#include "engine/ui/Graphic.h"
#include "src/core/TagDefine.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"
#include "src/ui/StateMachine.h"
#include "src/ui/UiBind.h"

namespace vantrel {

namespace {
int avatarNumber(const engine::GameObject& button) {
    const std::string& name = button.name();
    int n = 0;
    auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    // The whole name has to be a number: "3" gives 3, while "3a" and an empty name throw.
    if (ec != std::errc() || p != name.data() + name.size())
        throw std::invalid_argument("avatar button \"" + name + "\" is not named by its number");
    return n;
}
}  // namespace

void StorePanel::start() {
    bindClick(backBtn, this, &StorePanel::onBackBtn);
    bindBack(*guiMain, this, &StorePanel::onBackBtn);
    curAvaNo = engine::Prefs::instance().getInt(TagDefine::Avatar, 0);
    apply(curAvaNo);
}

void StorePanel::apply(int n) {
    // One number indexes both lists, so backs and fronts must be kept in the same order and
    // equally long.
    GameContainer::player->SetColorAvatar(checkedAt(avaBacks, n), checkedAt(avaFronts, n));
}

void StorePanel::onEnter() {
    setGui(true);
    checkValidAvatar();
}

void StorePanel::onResume() {
    setGui(true);
    checkValidAvatar();
}

void StorePanel::checkValidAvatar() {
    const int best = GameContainer::Instance().BestScore;
    for (size_t i = 0; i < avaBtns.size(); ++i) {
        engine::Button& button = *avaBtns[i];
        engine::GameObject& obj = button.gameObject();
        const int n = avatarNumber(obj);
        engine::GameObject& lock = *obj.child(0);
        lock.setActive(false);
        // The lock depends on the position in the list, while the avatar applied comes from the
        // button's name. With a best score of 30, positions 0 to 2 are open and position 3,
        // needing 45, stays locked.
        if (best < kPointsPerAvatar * static_cast<int>(i)) {
            if (auto* img = obj.getComponent<engine::Image>()) img->color = engine::Color(0, 0, 0, 1);
            lock.setActive(true);
        } else {
            // The listener holds a reference it checks on each click, so a click after the panel
            // is destroyed does nothing.
            engine::Ref<StorePanel> me(this);
            button.onClick.addListener([me, n] {
                if (StorePanel* s = me.tryGet()) s->onAvaClick(n);
            });
        }
    }
}

void StorePanel::onAvaClick(int getNo) {
    // Applied before it is stored, so a number that makes apply() throw is not saved.
    apply(getNo);
    engine::Prefs::instance().setInt(TagDefine::Avatar, getNo);
}

void StorePanel::onBackBtn() { StateMachine::Instance().PopState(); }

void StorePanel::remapRefs(const engine::CloneMap& map) {
    IState<StorePanel>::remapRefs(map);
    map.remap(backBtn);
    for (auto& b : avaBtns) map.remap(b);
}

}  // namespace vantrel
