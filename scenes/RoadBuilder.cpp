#include <map>
#include <stdexcept>

#include "engine/render/ParticleSystem.h"
#include "scenes/Assets.h"
#include "scenes/Builders.h"
#include "scenes/ChunkLayout.h"
#include "scenes/ColorMarks.h"
#include "scenes/SceneKit.h"
#include "src/core/TagDefine.h"
#include "src/game/RunEffect.h"
#include "src/road/ColorItem.h"
#include "src/road/GameManager.h"
#include "src/road/Road.h"
#include "src/road/RoadElement.h"

namespace vantrel::scenekit {

namespace {

const ChunkLayout& layout(const std::string& name) {
    static std::map<std::string, ChunkLayout> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, loadChunkLayout(assets::path("chunks/" + name + ".txt"))).first;
    return it->second;
}

Road& addRoadKind(GameObject& o, const std::string& kind) {
    if (kind == "Road_Default") return o.addComponent<Road_Default>();
    if (kind == "Road_Double") return o.addComponent<Road_Double>();
    if (kind == "Road_Ladder") return o.addComponent<Road_Ladder>();
    if (kind == "Road_Pit") return o.addComponent<Road_Pit>();
    throw std::runtime_error("unknown chunk kind " + kind);
}

void addPickup(Scene& scene, GameObject& root, Road& chunk, const ChunkLayout::Span& p, int n) {
    GameObject& item = scene.createObject("ColorItem" + std::to_string(n), &root);
    item.setTag(TagDefine::ColorItem);
    item.setLocalPosition({(p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2, 0});
    GameObject& glow = scene.createObject("Glow", &item);
    auto& g = addSprite(glow, "sprites/pickup_glow.png", "Default", 2);
    g.color = Color(1, 1, 1, 0.55f);
    auto& sr = addSprite(item, "sprites/pickup.png", "Default", 3);
    addBox(item, {0.8f, 0.8f}, {}, true);
    // A few twinkles around the pickup, each in a colour of its own.
    GameObject& sparkle = scene.createObject("Sparkle", &item);
    auto& sp = sparkle.addComponent<engine::ParticleSystem>();
    sp.emissionRate = 7;
    sp.startLifetime = 0.7f;
    sp.startSize = 0.22f;
    sp.startSpeed = 0.7f;
    sp.spreadDegrees = 140;
    sp.worldSpace = false;
    sp.shrink = true;
    sp.maxParticles = 12;
    sp.sprite = assets::sprite("sprites/particle.png");
    auto& twinkle = sparkle.addComponent<RunEffect>();
    twinkle.colors = {Color(1, 1, 1, 0.9f), Color(1, 0.93f, 0.6f, 0.9f), Color(0.75f, 0.95f, 1, 0.9f)};
    twinkle.particle = Ref<engine::ParticleSystem>(&sp);
    auto& ci = item.addComponent<ColorItem>();
    ci.itemRender = Ref<engine::SpriteRenderer>(&sr);
    ci.mark = Ref<ColorMark>(&markPickup(scene, item));
    chunk.colorItems.emplace_back(&ci);
    item.setActive(false);  // shown only by its chunk's draw
}

// One chunk from its layout. The root sits at the chunk's left edge on the road surface; its
// trigger spans the chunk (its width is the slot width the generator measures).
GameObject& buildChunk(Scene& scene, GameObject* parent, const std::string& layoutName, int serial, const json& road) {
    const ChunkLayout& L = layout(layoutName);
    const float thickness = road.value("tileThickness", 1.2f);
    GameObject& root = scene.createObject("Chunk_" + layoutName + "_" + std::to_string(serial), parent);
    Road& chunk = addRoadKind(root, L.kind);
    addBox(root, {L.width, 12.0f}, {L.width / 2, -2.0f}, true);

    int n = 0;
    for (const auto& t : L.tiles) {
        GameObject& tile = scene.createObject("Tile" + std::to_string(n++), &root);
        tile.setTag(TagDefine::RoadElement);
        const float w = t.x1 - t.x0;
        tile.setLocalPosition({(t.x0 + t.x1) / 2, t.y1 - thickness / 2, 0});
        tile.setLocalScale({w / 2.0f, thickness / 1.2f, 1});  // the tile art is 2 x 1.2 units
        auto& sr = addSprite(tile, "sprites/tile.png", "Default", 0);
        addBox(tile, {2.0f, 1.2f});
        auto& el = tile.addComponent<RoadElement>();
        el.roadEleRenderer = Ref<engine::SpriteRenderer>(&sr);
        el.mark = Ref<ColorMark>(&markTile(scene, tile));
        chunk.roadElement.emplace_back(&el);
        // A thin trigger along the top, half inside the tile: every landing re-arms the jump.
        GameObject& top = scene.createObject("RoadTop", &tile);
        top.setTag(TagDefine::Road);
        addBox(top, {1.9f, 0.3f}, {0, 0.6f}, true);
    }
    for (const auto& s : L.spikes) {
        GameObject& spike = scene.createObject("Spike", &root);
        spike.setTag(TagDefine::Spike);
        const float w = s.x1 - s.x0;
        const float h = 0.7f;
        spike.setLocalPosition({(s.x0 + s.x1) / 2, s.y0 + h / 2, 0});
        spike.setLocalScale({w / 2.0f, h, 1});  // the spike art is 2 x 1 units
        addSprite(spike, "sprites/spike.png", "Default", 1);
        addBox(spike, {1.7f, 0.75f}, {0, -0.1f});
    }
    n = 0;
    for (const auto& p : L.pickups) addPickup(scene, root, chunk, p, n++);
    for (const auto& z : L.hazardZones) {
        GameObject& zone = scene.createObject("Hazard", &root);
        zone.setTag(TagDefine::Spike);
        zone.setLocalPosition({(z.x0 + z.x1) / 2, (z.y0 + z.y1) / 2, 0});
        addBox(zone, {z.x1 - z.x0, z.y1 - z.y0}, {}, true);
    }
    return root;
}

}  // namespace

GameObject& buildRoad(Scene& scene, const json& cfg) {
    const json& road = cfg.at("road");
    const float surfaceY = road.at("surfaceY").get<float>();
    GameObject& holder = scene.createObject("RoadHolder");
    GameObject& generator = scene.createObject("RoadGenerator");
    const float gs = road.at("generatorScale").get<float>();
    generator.setLocalScale({gs, gs, 1});
    GameObject& reserve = scene.createObject("RoadReserve");
    int serial = 0;
    GameObject& first = buildChunk(scene, &holder, road.at("firstRoad").get<std::string>(), serial++, road);
    first.setPosition({0, surfaceY, 0});
    for (const auto& name : road.at("onStage")) buildChunk(scene, &holder, name.get<std::string>(), serial++, road);
    auto park = [&](GameObject& chunk, GameObject& under) {
        chunk.setParent(&under, true);
        chunk.setActive(false);
    };
    for (const auto& name : road.at("pool")) {
        GameObject& c = buildChunk(scene, nullptr, name.get<std::string>(), serial++, road);
        c.setPosition({0, surfaceY - 40.0f, 0});
        park(c, generator);
    }
    auto& gm = generator.addComponent<GameManager>();
    gm.firstRoad = Ref<GameObject>(&first);
    gm.roadGenerator = Ref<GameObject>(&generator);
    gm.numRoadOnStage = static_cast<int32_t>(holder.childCount());
    for (const auto& name : road.at("reserve")) {
        GameObject& c = buildChunk(scene, nullptr, name.get<std::string>(), serial++, road);
        c.setPosition({0, surfaceY - 60.0f, 0});
        park(c, reserve);
        gm.RoadTemplates.emplace_back(&c);
    }
    return holder;
}

}  // namespace vantrel::scenekit
