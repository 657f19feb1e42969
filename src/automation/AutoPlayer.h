#pragma once
// A bot that plays through the same input path as a person: it taps the title's play button,
// and during a run looks at the road ahead and presses space when a jump is due. After a death
// it presses retry once the game-over panel offers it. It shows that the road is fair: a road
// it cannot pass is a level fault.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
class Engine;
}

namespace vantrel {

class AutoPlayer {
public:
    // How the bot starts a run from the title. The frame decides the score's phase against the
    // road (points count from the player's start, not the run's), which the fairness sweep varies.
    struct Start {
        enum class By { Click, PadSouth };  // the play button, or a controller's south button
        long long notBefore = 0;            // the tap lands in this frame at the earliest
        By by = By::Click;
    };

    AutoPlayer() = default;
    explicit AutoPlayer(Start start) : start_(start) {}

    struct Box {
        float x0, y0, x1, y1;
    };
    struct Stats {
        int runs = 0;
        int deaths = 0;
        std::vector<int> scores;  // score at each death
    };

    void beforeFrame(engine::Engine& engine);
    const Stats& stats() const { return stats_; }

    // The decision on its own, for tests: given the bird and the road, should it jump now?
    struct World {
        std::vector<Box> ground;   // solid, safe tiles
        std::vector<Box> hazards;  // anything tagged as a hazard
    };
    struct Body {
        float x, y, vx, vy;
        float halfW, halfH;
        float gravity;  // negative
        float jump;     // vertical speed of a jump
        bool grounded;
    };
    static bool shouldJump(const World& world, const Body& body, float dt);

    // One kind of a world's boxes ordered by their left edges, so that a simulated step tests
    // only the few boxes near the bird. Where the order of the world's list decides (which
    // tile a landing stands on), the look-ahead still goes by that order.
    struct Lane {
        std::vector<Box> boxes;
        std::vector<uint32_t> rank;  // place in the world's list
        std::vector<float> reach;    // the largest right edge among boxes[0..i]
        // Every box of `list` but those with a coordinate that is not a number (which no test
        // can pass), into memory kept from the last time.
        void build(const std::vector<Box>& list);
    };
    struct Lanes {
        Lane ground, hazards;
        void build(const World& world) {
            ground.build(world.ground);
            hazards.build(world.hazards);
        }
    };
    // Frames to wait before jumping (0: now), or -1 when nothing needs clearing yet. Of the
    // jumps after 0 to 40 frames of running, the one whose landing leaves the most room, the
    // earliest of equals; jumps that cannot beat the best found are cut short, never one that
    // could.
    static int planJump(const Lanes& world, const Body& body, float dt);

private:
    void collect(engine::Engine& engine, World& world) const;
    bool tapPlay(engine::Engine& engine) const;
    Start start_;
    Stats stats_;
    bool wasDead_ = false;
    World world_;
    Lanes lanes_;  // of world_
    // A decision holds until the bird leaves the ground: it is taken once, not every frame.
    int jumpIn_ = -1;   // frames until the planned jump; -1: none planned
    int idle_ = 0;      // frames before the road ahead needs another look
};

}  // namespace vantrel
