#pragma once
// A small CPU particle system. It simulates in the render phase with the frame's scaled delta
// and draws through the ParticleSystemRenderer on the same object (added when missing).
// The particle pool is allocated once, at awake, so steady emission never allocates.
// Each system draws from a random stream of its own and reads nothing of the others, so the
// order in which systems are simulated does not change what any of them does.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Recycler.h"

namespace engine {

class ParticleSystemRenderer : public Renderer {
public:
    Component* cloneRaw() const override { return new ParticleSystemRenderer(*this); }
    bool hasUpdate() const override { return updatesAs<ParticleSystemRenderer>(*this); }
};

class ParticleSystem : public ComponentT<ParticleSystem> {
public:
    struct Burst {
        float time = 0;  // seconds after the system starts
        int count = 0;
    };
    struct Particle {
        Vec2 pos, vel;
        float age = 0, life = 0, size = 0;
        Color color;
    };

    // Settings.
    bool loop = true;
    float duration = 1;            // seconds of one cycle (bursts repeat per cycle when looping)
    float emissionRate = 10;       // particles per second
    std::vector<Burst> bursts;
    float startLifetime = 1;
    Color startColor = Color::white();
    float startSize = 0.2f;        // world units
    float startSpeed = 1;          // world units per second
    float spreadDegrees = 360;     // cone of directions around `direction`
    Vec2 direction{0, 1};
    float gravityModifier = 0;     // times the physics gravity (9.81 down)
    bool worldSpace = true;        // particles stay where emitted as the object moves
    bool fadeOut = true;           // alpha goes to 0 over a particle's life
    bool shrink = false;
    int maxParticles = 200;
    Sprite sprite;                 // a soft dot when empty
    bool playOnAwake = true;

    // The pool is reserved when the system is made, with the scene: a pickup that first shows
    // in the middle of a run then finds its memory ready.
    ParticleSystem() { pool_.reserve(static_cast<size_t>(maxParticles)); }

    void play();
    void stop();   // stops emitting; live particles finish
    void clear();
    bool isPlaying() const { return playing_; }
    void emit(int count);
    void simulate(float dt);       // the RenderSystem calls this once per frame
    int particleCount() const { return alive_; }
    const RecycledVector<Particle>& particles() const { return pool_; }  // first particleCount()

    ParticleSystemRenderer& renderer();
    void addCompanions() { renderer(); }

    // The systems between onEnable and onDisable (alive, on objects active in the hierarchy),
    // in no set order: what a renderer that draws nothing still moves, without a look over
    // the scene.
    static const std::vector<ParticleSystem*>& enabledSystems();

    ~ParticleSystem() override;
    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    void spawn();
    void age(float dt);
    float random01();
    void unlist();
    // Place in enabledSystems(), -1 when not there; a copy starts unlisted.
    struct Listed {
        int at = -1;
        Listed() = default;
        Listed(const Listed&) {}
        Listed& operator=(const Listed&) { return *this; }
    };
    Listed listed_;
    uint32_t rng_ = 0;
    RecycledVector<Particle> pool_;  // recycled: a copied system (a puff) reuses a freed pool
    int alive_ = 0;
    float time_ = 0;
    float emitDebt_ = 0;
    bool playing_ = false;
};

}  // namespace engine
