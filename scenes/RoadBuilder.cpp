/*
 * Turns chunk layouts into road objects. Each chunk is a root with one trigger box, and its tiles,
 * spikes, pickups and hazard zones hang under it; the Road component on the root keeps lists of
 * the tiles and pickups. The first chunk and the on-stage ones go under one holder, while pool and
 * reserve chunks are built the same way, then placed below the road and switched off. GameManager
 * is filled in as these groups become ready, and one serial number runs through all chunks, so no
 * two roots share a name.
 */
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

// Reads a layout file on its first use and answers later calls from the map. The returned
// reference stays good while other layouts are added, because a std::map does not move its
// entries. If the load throws, nothing is stored under that name.
const ChunkLayout& layout(const std::string& name) {
    static std::map<std::string, ChunkLayout> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, loadChunkLayout(assets::path("chunks/" + name + ".txt"))).first;
    return it->second;
}

// The kind must match one of these strings exactly. Any other kind throws and so ends the scene
// build.
Road& addRoadKind(GameObject& o, const std::string& kind) {
    if (kind == "Road_Default") return o.addComponent<Road_Default>();
    if (kind == "Road_Double") return o.addComponent<Road_Double>();
    if (kind == "Road_Ladder") return o.addComponent<Road_Ladder>();
    if (kind == "Road_Pit") return o.addComponent<Road_Pit>();
    throw std::runtime_error("unknown chunk kind " + kind);
}

void addPickup(Scene& scene, GameObject& root, Road& chunk, const ChunkLayout::Span& p, int n, const SceneValues& v) {
    const auto& pv = v.road.pickup;
    GameObject& item = scene.createObject("ColorItem" + std::to_string(n), &root);
    item.setTag(TagDefine::ColorItem);
    // The centre of the layout span, in the chunk root's units: x from 2 to 3 gives 2.5.
    item.setLocalPosition({(p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2, 0});
    GameObject& glow = scene.createObject("Glow", &item);
    auto& g = addSprite(glow, "sprites/pickup_glow.png", "Default", 2);
    g.color = pv.glow;
    auto& sr = addSprite(item, "sprites/pickup.png", "Default", 3);
    addBox(item, pv.box, {}, true);
    // A few twinkles around the pickup, each in a colour of its own.
    const auto& sv = pv.sparkle;
    GameObject& sparkle = scene.createObject("Sparkle", &item);
    auto& sp = sparkle.addComponent<engine::ParticleSystem>();
    sp.emissionRate = sv.rate;
    sp.startLifetime = sv.lifetime;
    sp.startSize = sv.size;
    sp.startSpeed = sv.speed;
    sp.spreadDegrees = sv.spreadDegrees;
    sp.worldSpace = false;
    sp.shrink = true;
    sp.maxParticles = sv.maxParticles;
    sp.sprite = assets::sprite("sprites/particle.png");
    auto& twinkle = sparkle.addComponent<RunEffect>();
    twinkle.colors = sv.colors;
    twinkle.particle = Ref<engine::ParticleSystem>(&sp);
    auto& ci = item.addComponent<ColorItem>();
    ci.itemRender = Ref<engine::SpriteRenderer>(&sr);
    ci.mark = Ref<ColorMark>(&markPickup(scene, item, v.colorAssist.pickup));
    // The chunk reaches its pickups through this list, so a new pickup must be added here as well
    // as parented to the root.
    chunk.colorItems.emplace_back(&ci);
    item.setActive(false);  // shown only by its chunk's draw
}

// One chunk from its layout. The root sits at the chunk's left edge on the road surface; its
// trigger spans the chunk (its width is the slot width the generator measures).
GameObject& buildChunk(Scene& scene, GameObject* parent, const std::string& layoutName, int serial,
                       const SceneValues& v) {
    const ChunkLayout& L = layout(layoutName);
    const auto& road = v.road;
    const float thickness = road.tileThickness;
    GameObject& root = scene.createObject("Chunk_" + layoutName + "_" + std::to_string(serial), parent);
    Road& chunk = addRoadKind(root, L.kind);
    // The box is centred on its offset, so half the width moves it to start at the root: a width
    // of 12 covers x from 0 to 12.
    addBox(root, {L.width, road.triggerHeight}, {L.width / 2, road.triggerY}, true);

    int n = 0;
    const Vec2 tileArt = road.tile.art;
    for (const auto& t : L.tiles) {
        GameObject& tile = scene.createObject("Tile" + std::to_string(n++), &root);
        tile.setTag(TagDefine::RoadElement);
        const float w = t.x1 - t.x0;
        // The layout's y1 is the tile's top, and the tile hangs down from it by the shared
        // thickness: y1 of 0 and thickness 0.5 put the centre at -0.25.
        tile.setLocalPosition({(t.x0 + t.x1) / 2, t.y1 - thickness / 2, 0});
        tile.setLocalScale({w / tileArt.x, thickness / tileArt.y, 1});  // stretched from the art
        auto& sr = addSprite(tile, "sprites/tile.png", "Default", 0);
        // Sized to the unscaled art, because the tile's own scale stretches the box along with the
        // sprite.
        addBox(tile, tileArt);
        auto& el = tile.addComponent<RoadElement>();
        el.roadEleRenderer = Ref<engine::SpriteRenderer>(&sr);
        el.mark = Ref<ColorMark>(&markTile(scene, tile, v.colorAssist.tile));
        chunk.roadElement.emplace_back(&el);
        // A thin trigger along the top, half inside the tile: every landing re-arms the jump.
        GameObject& top = scene.createObject("RoadTop", &tile);
        top.setTag(TagDefine::Road);
        // Offset and size are in the tile's unscaled units. With art 0.8 high and thickness 0.4,
        // the offset 0.4 times the scale 0.5 is 0.2, exactly the tile's top edge.
        addBox(top, road.tile.top, {0, tileArt.y / 2}, true);
    }
    const auto& sv = road.spike;
    for (const auto& s : L.spikes) {
        GameObject& spike = scene.createObject("Spike", &root);
        spike.setTag(TagDefine::Spike);
        const float w = s.x1 - s.x0;
        const float h = sv.height;
        // A spike stands on y0 and takes its height from the scene values, so the span's y1 plays
        // no part.
        spike.setLocalPosition({(s.x0 + s.x1) / 2, s.y0 + h / 2, 0});
        spike.setLocalScale({w / sv.art.x, h / sv.art.y, 1});  // stretched from the art
        addSprite(spike, "sprites/spike.png", "Default", 1);
        addBox(spike, sv.box, sv.boxAt);
    }
    n = 0;
    for (const auto& p : L.pickups) addPickup(scene, root, chunk, p, n++, v);
    for (const auto& z : L.hazardZones) {
        GameObject& zone = scene.createObject("Hazard", &root);
        zone.setTag(TagDefine::Spike);
        zone.setLocalPosition({(z.x0 + z.x1) / 2, (z.y0 + z.y1) / 2, 0});
        // The zone has no scale, so its box takes the span's real size. It carries the spike tag
        // but has no sprite, and its box is a trigger, unlike a spike's.
        addBox(zone, {z.x1 - z.x0, z.y1 - z.y0}, {}, true);
    }
    return root;
}

}  // namespace

GameObject& buildRoad(Scene& scene, const SceneValues& v) {
    const auto& road = v.road;
    GameObject& holder = scene.createObject("RoadHolder");
    GameObject& generator = scene.createObject("RoadGenerator");
    generator.setLocalScale({road.generatorScale, road.generatorScale, 1});
    GameObject& reserve = scene.createObject("RoadReserve");
    int serial = 0;
    GameObject& first = buildChunk(scene, &holder, road.firstRoad, serial++, v);
    first.setPosition({0, road.surfaceY, 0});
    // These must be under the holder before its children are counted below.
    for (const auto& name : road.onStage) buildChunk(scene, &holder, name, serial++, v);
    auto park = [&](GameObject& chunk, GameObject& under) {
        chunk.setParent(&under, true);
        chunk.setActive(false);
    };
    for (const auto& name : road.pool) {
        GameObject& c = buildChunk(scene, nullptr, name, serial++, v);
        // Placed while still without a parent, then parked: a surface at -2 and a depth of 50 put
        // the chunk at y -52.
        c.setPosition({0, road.surfaceY - road.poolDepth, 0});
        park(c, generator);
    }
    auto& gm = generator.addComponent<GameManager>();
    gm.firstRoad = Ref<GameObject>(&first);
    gm.roadGenerator = Ref<GameObject>(&generator);
    // Counts the first chunk plus the on-stage list, so five listed names give 6. Pool and reserve
    // chunks hang elsewhere and are left out.
    gm.numRoadOnStage = static_cast<int32_t>(holder.childCount());
    for (const auto& name : road.reserve) {
        GameObject& c = buildChunk(scene, nullptr, name, serial++, v);
        c.setPosition({0, road.surfaceY - road.reserveDepth, 0});
        park(c, reserve);
        // Reserve chunks are handed over one by one in this list; pool chunks get no such entry
        // and are found only under the generator.
        gm.RoadTemplates.emplace_back(&c);
    }
    return holder;
}

}  // namespace vantrel::scenekit
