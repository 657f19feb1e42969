/*
 * Drives the bird through its states: start() leaves it in Ready, GameContainer::GameStart sets
 * Play, and death() sets Death, after which update() does nothing. Road triggers arm canJump, a
 * press in update() spends it through jump(), and hazard contacts lead to death(). Points go to
 * GameContainer, which finds the bird through the static reference that start() fills.
 */
#include "src/game/ColorPlayer.h"

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/UISystem.h"
#include "src/core/TagDefine.h"
#include "src/game/GameContainer.h"
#include "src/replay/Playback.h"
#include "src/replay/RunRecorder.h"
#include "src/road/GameManager.h"

namespace vantrel {

void ColorPlayer::start() {
    Status = PlayerStatus::Ready;
    CurrentRoadColor(RoadType::Blue);
    isDead = false;
    GameContainer::player = engine::Ref<ColorPlayer>(this);
    lastPlayTime = static_cast<float>(engine::Engine::current().time().time);
}

void ColorPlayer::update() {
    if (Status != PlayerStatus::Play || isDead) return;
    countScore();
    engine::Vec2 v = rigid->velocity();
    // Puts back the run speed when physics has changed it, and leaves y to gravity and jumps.
    if (v.x != speed) {
        v = {speed, v.y};
        rigid->setVelocity(v);
    }
    if (!pressed()) return;
    if (!canJump && !(v.sqrMagnitude() < 1e-10f)) return;
    // Noted only once the jump is certain, so refused presses stay out of the recording.
    RunRecorder::noteJump();
    jump();
}

bool ColorPlayer::pressed() const {
    // A replay being played presses for the player.
    if (const Playback* playback = Playback::current()) return playback->pressNow();
    const auto& input = engine::Engine::current().input();
    // With no UI system this is null, and the tests below then let pointer and key presses
    // through.
    const engine::UISystem* ui = engine::UISystem::get();
    // A press that the UI takes (the house ad, the tuning panel) is the UI's alone.
    if (input.pointerDown() && !(ui && ui->takesPressAt(input.pointerDownPosition()))) return true;
    // Enter and a game controller's south button are the desktop's other ways to tap, unless a
    // focused button or an edited field has the keys.
    const bool key = input.keyDown(engine::Key::Space) || input.keyDown(engine::Key::Enter) ||
                     input.padButtonDown(engine::PadButton::South);
    return key && !(ui && ui->takesKeys());
}

void ColorPlayer::countScore() {
    const auto& time = engine::Engine::current().time();
    if (static_cast<float>(time.time) - lastPlayTime >= 1.0f) {
        GameContainer::Instance().CountScore(1);
        // Restarts the second from now instead of adding 1.0: a point given at 1.02 puts the next
        // at 2.02 or later.
        lastPlayTime = static_cast<float>(time.time);
    }
}

void ColorPlayer::jump() {
    canJump = false;
    const engine::Vec2 v = rigid->velocity();
    rigid->setVelocity({v.x, static_cast<float>(jumpPower)});
    // A puff left behind where the jump began: a top-level copy of the trail that stays put.
    engine::GameObject& trail = particle->gameObject();
    auto& scene = gameObject().scene();
    engine::GameObject& puff = scene.instantiate(trail, trail.position(), 0.0f, nullptr);
    // The trail may be inactive when the jump begins, so the copy is switched on explicitly.
    puff.setActive(true);
    tempParticle = engine::Ref<engine::ParticleSystem>(puff.getComponent<engine::ParticleSystem>());
    tempParticle->loop = false;
    tempParticle->startSize = 1.4f;
    scene.destroy(puff, 1.0);
    // The trail stays hidden until onCollisionEnter2D reports a RoadElement.
    trail.setActive(false);
}

void ColorPlayer::death() {
    soundPlayer->play();
    engine::log("Death");
    // Set before anything else can report a hazard: both contact handlers test isDead, so death()
    // runs once however many hazards the bird touches.
    isDead = true;
    Status = PlayerStatus::Death;
    // Lifts the constraints, rotation included, so that the torque below can spin the falling
    // bird.
    rigid->removeAllConstraints();
    rigid->setFreezeRotation(false);
    particle->startColor = engine::Color(1, 1, 1, 0);
    // Half the jump power, thrown back and up: a jumpPower of 10 gives (-5, 4).
    const engine::Vec2 knock = engine::Vec2(-1.0f, 0.8f) * static_cast<float>(jumpPower) / 2.0f;
    rigid->setVelocity(knock);
    rigid->addTorqueImpulse(1080.0f);
    GameManager::Instance().DeathScreen();
}

void ColorPlayer::CurrentRoadColor(RoadType value) {
    // Stored before the lookup: if the lookup throws, the error is logged and the old tint stays,
    // but this field already holds the new colour.
    currentRoadColor = value;
    try {
        const engine::Color c = checkedAt(GameContainer::Instance().roadColor, static_cast<long>(value));
        birdBack->color = c;
        runColor = birdBack->color;
        particle->startColor = runColor;
        if (ColorMark* m = mark.tryGet()) m->show(value);
    } catch (const std::exception& e) {
        engine::logError(std::string("Set Bird Color error: ") + e.what());
    }
}

void ColorPlayer::SetColorAvatar(const engine::Sprite& backTex, const engine::Sprite& frontTex) {
    birdBack->sprite = backTex;
    birdFront->sprite = frontTex;
}

// Solid contacts: a RoadElement only brings the trail back. The next jump is armed by the Road
// trigger in onTriggerEnter2D, not here.
void ColorPlayer::onCollisionEnter2D(const engine::Collision2D& other) {
    const std::string& tag = other.gameObject->tag();
    if (tag == TagDefine::Spike) {
        if (!isDead) death();
    } else if (tag == TagDefine::RoadElement) {
        particle->gameObject().setActive(true);
    }
}

void ColorPlayer::onTriggerEnter2D(const engine::Collision2D& other) {
    const std::string& tag = other.gameObject->tag();
    if (tag == TagDefine::Road) {
        canJump = true;
    } else if (tag == TagDefine::Spike) {
        if (!isDead) death();
    }
}

// Lists the class's Ref fields; a new one needs its own line, so that a copied bird refers to its
// own parts.
void ColorPlayer::remapRefs(const engine::CloneMap& map) {
    map.remap(rigid);
    map.remap(birdBack);
    map.remap(birdFront);
    map.remap(soundPlayer);
    map.remap(particle);
    map.remap(tempParticle);
    map.remap(mark);
}

}  // namespace vantrel
