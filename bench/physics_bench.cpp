// The physics share of a run's frame: one dynamic runner on a road of static chunks (about a
// hundred colliders active), a kinematic recycler travelling with the view that parks the chunk
// it leaves behind and lays a parked one ahead, and a camera that moves every frame.
//
// Reported per frame: time, and heap allocations (counted by replacing global operator new).
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

// GCC sees malloc'd memory reach free through the inlined replacement deletes and warns; that
// pairing is the point of the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long long> g_allocs{0};
}

void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace engine;

constexpr float kChunkWidth = 10;
constexpr int kActiveChunks = 8;
constexpr int kParkedChunks = 4;

struct World;

// Keeps running right at a constant speed; the camera follows it.
struct Runner : ComponentT<Runner> {
    Rigidbody2D* rb = nullptr;
    GameObject* camera = nullptr;
    int pickups = 0;
    int hits = 0;
    void update() override {
        rb->setVelocity({6, rb->velocity().y});
        camera->setPosition({gameObject().position().x + 2, 0, -10});
    }
    void onTriggerEnter2D(const Collision2D&) override { ++pickups; }
    void onCollisionEnter2D(const Collision2D&) override { ++hits; }
};

// Parks the chunk whose end it passes and lays a parked one ahead of the road.
struct Recycler : ComponentT<Recycler> {
    GameObject* road = nullptr;
    GameObject* holder = nullptr;
    float frontX = 0;
    int recycled = 0;
    void onTriggerEnter2D(const Collision2D& other) override {
        GameObject* hit = other.gameObject.tryGet();
        if (!hit || hit->name() != "ChunkEnd") return;
        GameObject* chunk = hit->parent();
        chunk->setParent(holder);
        chunk->setActive(false);
        GameObject* next = holder->child(0);
        next->setParent(road, false);
        next->setLocalPosition({frontX, 0, 0});
        next->setActive(true);
        frontX += kChunkWidth;
        ++recycled;
    }
};

void addBox(Scene& s, GameObject& parent, const char* name, Vec2 local, Vec2 size, bool trigger) {
    GameObject& o = s.createObject(name, &parent);
    o.setLocalPosition({local.x, local.y, 0});
    auto& c = o.addComponent<BoxCollider2D>();
    c.setSize(size);
    c.setTrigger(trigger);
}

// Thirteen colliders: the ground, tiles and a spike below the runner's path, a road trigger
// and a pickup in it, and the tall trigger at the end that the recycler meets.
void buildChunk(Scene& s, GameObject& chunk) {
    addBox(s, chunk, "Ground", {kChunkWidth / 2, -0.5f}, {kChunkWidth, 1}, false);
    for (int i = 0; i < 8; ++i)
        addBox(s, chunk, "Tile", {0.5f + static_cast<float>(i), -2.5f}, {1, 1}, false);
    addBox(s, chunk, "Spike", {9, -1.5f}, {0.5f, 0.5f}, false);
    addBox(s, chunk, "RoadTrigger", {3, 1}, {0.5f, 2}, true);
    addBox(s, chunk, "Pickup", {6, 0.5f}, {0.5f, 0.5f}, true);
    addBox(s, chunk, "ChunkEnd", {kChunkWidth - 0.25f, 0}, {0.5f, 20}, true);
}

struct World {
    std::unique_ptr<Engine> eng;
    Runner* runner = nullptr;
    Recycler* recycler = nullptr;

    World() {
        Log::instance().setStderr(false);
        eng = std::make_unique<Engine>();
        eng->addSystem(std::make_unique<Physics2D>());
        Scene& s = eng->scene();
        GameObject& road = s.createObject("Road");
        GameObject& holder = s.createObject("Holder");
        holder.setActive(false);
        for (int i = 0; i < kActiveChunks + kParkedChunks; ++i) {
            const bool active = i < kActiveChunks;
            GameObject& chunk = s.createObject("Chunk", active ? &road : &holder);
            chunk.setLocalPosition({active ? static_cast<float>(i) * kChunkWidth : 0, 0, 0});
            buildChunk(s, chunk);
        }
        GameObject& camera = s.createObject("Camera");
        camera.setPosition({3, 0, -10});
        GameObject& looper = s.createObject("BGLooper", &camera);
        looper.setLocalPosition({-12, 0, 0});
        looper.addComponent<Rigidbody2D>().setBodyType(BodyType::Kinematic);
        auto& lc = looper.addComponent<BoxCollider2D>();
        lc.setSize({0.5f, 20});
        lc.setTrigger(true);
        recycler = &looper.addComponent<Recycler>();
        recycler->road = &road;
        recycler->holder = &holder;
        recycler->frontX = kActiveChunks * kChunkWidth;

        GameObject& player = s.createObject("Player");
        player.setPosition({1, 0.4f, 0});
        auto& rb = player.addComponent<Rigidbody2D>();
        rb.setFreezeRotation(true);
        player.addComponent<BoxCollider2D>().setSize({0.8f, 0.8f});
        runner = &player.addComponent<Runner>();
        runner->rb = &rb;
        runner->camera = &camera;
        eng->runFrames(600);  // past the first recycles: steady state
    }
};

void BM_RunFrame(benchmark::State& state) {
    World w;
    const int recycledBefore = w.recycler->recycled;
    const long long allocsBefore = g_allocs.load();
    for (auto _ : state) w.eng->frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(g_allocs.load() - allocsBefore) / frames;
    state.counters["recycles"] = w.recycler->recycled - recycledBefore;
    state.counters["colliders"] = w.eng->system<Physics2D>()->stats().fixtures;
}
BENCHMARK(BM_RunFrame);

// The step alone (resync, Box2D, overlaps, write-back, dispatch) with the runner at rest and
// nothing moved by code: the path where the colliders are not walked at all.
void BM_Step(benchmark::State& state) {
    World w;
    Physics2D& physics = *w.eng->system<Physics2D>();
    for (auto _ : state) physics.step(1.0f / 60.0f);
}
BENCHMARK(BM_Step);

}  // namespace

BENCHMARK_MAIN();
