#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/scene/GameObject.h"

namespace engine {

namespace {
constexpr float kGravity = 9.81f;

// Never freed: systems of objects that outlive main may still leave it.
std::vector<ParticleSystem*>& listed() {
    static auto* systems = new std::vector<ParticleSystem*>();
    return *systems;
}
}  // namespace

const std::vector<ParticleSystem*>& ParticleSystem::enabledSystems() { return listed(); }

ParticleSystem::~ParticleSystem() { unlist(); }

void ParticleSystem::unlist() {
    if (listed_.at < 0) return;
    auto& all = listed();
    all[static_cast<size_t>(listed_.at)] = all.back();
    all[static_cast<size_t>(listed_.at)]->listed_.at = listed_.at;
    all.pop_back();
    listed_.at = -1;
}

ParticleSystemRenderer& ParticleSystem::renderer() {
    if (auto* r = gameObject().getComponent<ParticleSystemRenderer>()) return *r;
    return gameObject().addComponent<ParticleSystemRenderer>();
}

void ParticleSystem::awake() {
    // A copy arrives with the original's live particles in its pool; it starts empty instead.
    pool_.assign(static_cast<size_t>(std::max(0, maxParticles)), Particle{});
    alive_ = 0;
    // Its own random stream: particles never draw from the game's source, so a seeded run
    // does the same whether it renders or not.
    static uint32_t made = 0;
    rng_ = static_cast<uint32_t>(std::hash<std::string>{}(gameObject().name())) ^ (0x9E3779B9u * ++made);
    if (rng_ == 0) rng_ = 1;
    renderer();
}

void ParticleSystem::onEnable() {
    if (listed_.at < 0) {
        listed_.at = static_cast<int>(listed().size());
        listed().push_back(this);
    }
    if (playOnAwake) play();
}

void ParticleSystem::onDisable() { unlist(); }

void ParticleSystem::play() {
    if (pool_.empty() && maxParticles > 0) pool_.assign(static_cast<size_t>(maxParticles), Particle{});
    playing_ = true;
    time_ = 0;
    emitDebt_ = 0;
}

void ParticleSystem::stop() { playing_ = false; }

void ParticleSystem::clear() { alive_ = 0; }

void ParticleSystem::emit(int count) {
    for (int i = 0; i < count && alive_ < static_cast<int>(pool_.size()); ++i) spawn();
}

float ParticleSystem::random01() {
    // xorshift32: small, fast and good enough for sparks.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::spawn() {
    if (alive_ >= static_cast<int>(pool_.size())) return;
    Particle& p = pool_[static_cast<size_t>(alive_++)];
    const GameObject* go = gameObjectPtr();
    const float objRot = go ? go->rotation() : 0.0f;
    const float base = std::atan2(direction.y, direction.x) + degToRad(objRot);
    const float off = degToRad((random01() - 0.5f) * spreadDegrees);
    const float a = base + off;
    p.pos = (worldSpace && go) ? go->position().xy() : Vec2{};
    p.vel = Vec2{std::cos(a), std::sin(a)} * startSpeed;
    p.age = 0;
    p.life = startLifetime;
    p.size = startSize;
    p.color = startColor;
}

void ParticleSystem::age(float dt) {
    const float g = gravityModifier * kGravity * dt;
    for (int i = 0; i < alive_;) {
        Particle& p = pool_[static_cast<size_t>(i)];
        p.age += dt;
        if (!(p.age < p.life)) {
            p = pool_[static_cast<size_t>(--alive_)];
            continue;
        }
        p.vel.y -= g;
        p.pos = p.pos + p.vel * dt;
        // Fading and shrinking scale what the particle was born with by the share of life
        // left, so a change of the start values later leaves live particles alone.
        const float before = 1.0f - (p.age - dt) / p.life;
        const float left = 1.0f - p.age / p.life;
        const float k = before > 0 ? left / before : 0.0f;
        if (fadeOut) p.color.a *= k;
        if (shrink) p.size *= k;
        ++i;
    }
}

void ParticleSystem::simulate(float dt) {
    if (!(dt > 0)) return;
    if (pool_.empty() && maxParticles > 0) pool_.assign(static_cast<size_t>(maxParticles), Particle{});
    age(dt);
    if (!playing_) return;
    // Emission walks the frame in pieces that end at cycle boundaries, so bursts fire once per
    // cycle even when a long frame spans a wrap.
    const float cycle = std::max(duration, 1e-3f);
    float remaining = dt;
    for (int guard = 0; remaining > 0 && playing_ && guard < 64; ++guard) {
        if (time_ >= cycle) {  // the duration was shortened under a running cycle
            if (!loop) {
                playing_ = false;
                break;
            }
            time_ = 0;
        }
        const float end = std::min(time_ + remaining, cycle);
        const float piece = end - time_;
        for (const Burst& b : bursts)
            if (b.time >= time_ && b.time < end) emit(b.count);
        emitDebt_ += emissionRate * piece;
        const int n = static_cast<int>(emitDebt_);
        if (n > 0) {
            emitDebt_ -= static_cast<float>(n);
            emit(n);
        }
        remaining -= piece;
        time_ = end;
        if (time_ >= cycle) {
            if (loop) {
                time_ = 0;
            } else {
                playing_ = false;
            }
        }
        if (piece <= 0) break;
    }
}

}  // namespace engine
