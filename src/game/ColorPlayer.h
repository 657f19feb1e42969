#pragma once
// The bird: runs right at `speed`, jumps once per landing on a tap (one that no UI takes), the
// space or Enter key or a controller's south button (while no screen has the focus), scores a
// point per second of play, carries one of the four playable colours, and dies on any contact
// with a collider tagged as a hazard. It never compares colours: the road tags off-colour
// tiles as hazards.
#include "engine/audio/Audio.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "src/core/GameTypes.h"
#include "src/game/ColorMark.h"

namespace vantrel {

class ColorPlayer : public engine::ComponentT<ColorPlayer> {
public:
    engine::Ref<engine::Rigidbody2D> rigid;
    engine::Ref<engine::SpriteRenderer> birdBack;
    engine::Ref<engine::SpriteRenderer> birdFront;
    float speed = 0;
    int32_t jumpPower = 0;
    bool isDead = false;
    bool canJump = false;
    engine::Ref<engine::AudioSource> soundPlayer;
    engine::Ref<engine::ParticleSystem> particle;
    engine::Ref<engine::ParticleSystem> tempParticle;
    engine::Color runColor;
    float lastPlayTime = 0;
    PlayerStatus Status = PlayerStatus::Ready;
    RoadType currentRoadColor = RoadType::Blue;
    engine::Ref<ColorMark> mark;  // optional badge: follows the tint

    RoadType CurrentRoadColor() const { return currentRoadColor; }
    void CurrentRoadColor(RoadType value);  // the setter: paints the bird and its trail

    void SetColorAvatar(const engine::Sprite& backTex, const engine::Sprite& frontTex);

    // A press this frame that is meant for the bird; while a replay plays, the replay's.
    bool pressed() const;
    void countScore();
    void jump();
    void death();

    // Starts before the title menu, the avatar store and the chunks, which read the player.
    int executionOrder() const override { return -100; }
    void start() override;
    void update() override;
    void onCollisionEnter2D(const engine::Collision2D& other) override;
    void onTriggerEnter2D(const engine::Collision2D& other) override;
    void remapRefs(const engine::CloneMap& map) override;
};

}  // namespace vantrel
