// The one game scene. Its shape (which objects hold which components) is here; its values come
// from assets/scene/game.json and its road from the chunk layouts in assets/chunks/, so a
// designer tunes the game without touching code.
#include "scenes/GameScene.h"

#include <fstream>
#include <map>
#include <stdexcept>
#include <tuple>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/audio/Audio.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "scenes/Assets.h"
#include "scenes/ChunkLayout.h"
#include "src/ads/BannerManager.h"
#include "src/ads/GoogleBanner.h"
#include "src/core/TagDefine.h"
#include "src/game/BackGround.h"
#include "src/game/CameraFollow.h"
#include "src/game/ConfigParticle.h"
#include "src/game/RunEffect.h"
#include "src/game/SetRenderQueue.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"
#include "src/game/TestConfig.h"
#include "src/online/HighscorePanel.h"
#include "src/road/GameManager.h"
#include "src/road/Road.h"
#include "src/online/HighscoreDeathPanel.h"
#include "src/ui/DeathPanel.h"
#include "src/ui/NativeShare.h"
#include "src/ui/ScreenshotNow.h"
#include "src/ui/StateMachine.h"
#include "src/ui/StorePanel.h"
#include "src/ui/TitleMenuPanel.h"
#include "src/ui/UiBind.h"

using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Scene;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace vantrel {

namespace {

json loadConfig() {
    std::ifstream f(assets::path("scene/game.json"));
    if (!f) throw std::runtime_error("cannot read " + assets::path("scene/game.json"));
    return json::parse(f);
}

Color toColor(const json& j) { return {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>(), j.size() > 3 ? j.at(3).get<float>() : 1.0f}; }
Color roadColorOf(const json& cfg, int index) { return toColor(cfg.at("roadColor").at(index)); }
Vec2 toVec2(const json& j) { return {j.at(0).get<float>(), j.at(1).get<float>()}; }

const ChunkLayout& layout(const std::string& name) {
    static std::map<std::string, ChunkLayout> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, loadChunkLayout(assets::path("chunks/" + name + ".txt"))).first;
    return it->second;
}

engine::SpriteRenderer& addSprite(GameObject& o, const std::string& art, const std::string& layer, int order, float ppu = 100) {
    auto& r = o.addComponent<engine::SpriteRenderer>();
    r.sprite = assets::sprite(art, ppu);
    r.sortingLayerName = layer;
    r.sortingOrder = order;
    return r;
}

engine::BoxCollider2D& addBox(GameObject& o, Vec2 size, Vec2 offset = {}, bool trigger = false) {
    auto& b = o.addComponent<engine::BoxCollider2D>();
    b.setSize(size);
    b.setOffset(offset);
    b.setTrigger(trigger);
    return b;
}

Road& addRoadKind(GameObject& o, const std::string& kind) {
    if (kind == "Road_Default") return o.addComponent<Road_Default>();
    if (kind == "Road_Double") return o.addComponent<Road_Double>();
    if (kind == "Road_Ladder") return o.addComponent<Road_Ladder>();
    if (kind == "Road_Pit") return o.addComponent<Road_Pit>();
    throw std::runtime_error("unknown chunk kind " + kind);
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
    for (const auto& p : L.pickups) {
        GameObject& item = scene.createObject("ColorItem" + std::to_string(n++), &root);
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
        chunk.colorItems.emplace_back(&ci);
        item.setActive(false);  // shown only by its chunk's draw
    }
    for (const auto& z : L.hazardZones) {
        GameObject& zone = scene.createObject("Hazard", &root);
        zone.setTag(TagDefine::Spike);
        zone.setLocalPosition({(z.x0 + z.x1) / 2, (z.y0 + z.y1) / 2, 0});
        addBox(zone, {z.x1 - z.x0, z.y1 - z.y0}, {}, true);
    }
    return root;
}

engine::RectTransform& rect(GameObject& o) {
    if (auto* r = o.getComponent<engine::RectTransform>()) return *r;
    return o.addComponent<engine::RectTransform>();
}

GameObject& uiObject(Scene& scene, const std::string& name, GameObject& parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject& o = scene.createObject(name, &parent);
    rect(o).place(anchor, pos, size);
    return o;
}

engine::Text& label(Scene& scene, const std::string& name, GameObject& parent, const std::string& text, int size,
                    Color color, Vec2 anchor, Vec2 pos, Vec2 box) {
    GameObject& o = uiObject(scene, name, parent, anchor, pos, box);
    auto& t = o.addComponent<engine::Text>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.raycastTarget = false;
    return t;
}

engine::Button& button(Scene& scene, const std::string& name, GameObject& parent, const std::string& art, Color color,
                       Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject& o = uiObject(scene, name, parent, anchor, pos, size);
    auto& img = o.addComponent<engine::Image>();
    img.sprite = assets::sprite(art);
    img.color = color;
    return o.addComponent<engine::Button>();
}

void icon(Scene& scene, GameObject& parent, const std::string& art, Color color, Vec2 size) {
    GameObject& o = uiObject(scene, "Icon", parent, {0.5f, 0.5f}, {0, 0}, size);
    auto& img = o.addComponent<engine::Image>();
    img.sprite = assets::sprite(art);
    img.color = color;
    img.raycastTarget = false;
}

// The store's and the top five's own panels come later; until then their screens only open and
// close, so the title's buttons lead somewhere and back.
struct CloseOnClick : engine::ComponentT<CloseOnClick> {
    Ref<engine::Button> button;
    bool popStack = true;
    Ref<GameObject> target;
    void start() override {
        button->onClick.addListener([this] {
            if (popStack) StateMachine::Instance().PopState();
            else if (target) target->setActive(false);
        });
    }
    void remapRefs(const engine::CloneMap& map) override {
        map.remap(button);
        map.remap(target);
    }
};

// Shows the player's bird, as it looks now, inside the capture marker.
struct ShotFrameBird : engine::ComponentT<ShotFrameBird> {
    Ref<engine::Image> back;
    Ref<engine::Image> front;
    void onEnable() override {
        ColorPlayer* p = GameContainer::player.tryGet();
        if (!p || !back || !front) return;
        back->sprite = p->birdBack->sprite;
        back->color = p->runColor;
        front->sprite = p->birdFront->sprite;
    }
    void remapRefs(const engine::CloneMap& map) override {
        map.remap(back);
        map.remap(front);
    }
};

const Color kInk{0.13f, 0.15f, 0.25f, 1};
const Color kPaper{1, 1, 1, 0.92f};

void buildScene(Scene& scene) {
    const json cfg = loadConfig();
    const json& pc = cfg.at("player");
    const json& road = cfg.at("road");
    const float surfaceY = road.at("surfaceY").get<float>();
    if (auto* physics = engine::Physics2D::get()) physics->setGravity({0, cfg.value("gravity", -9.81f)});

    // Services that the flow reaches by class.
    scene.createObject("GoogleBanner").addComponent<GoogleBanner>();
    scene.createObject("BannerManager").addComponent<BannerManager>();
    scene.createObject("StateMachine").addComponent<StateMachine>();

    // Camera, and the recycler that travels behind the view.
    GameObject& cam = scene.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.setLocalPosition({pc.at("start").at(0).get<float>() + 10.0f, -0.5f, -10.0f});
    auto& camera = cam.addComponent<engine::Camera>();
    camera.orthographicSize = cfg.at("camera").at("orthographicSize").get<float>();
    camera.backgroundColor = toColor(cfg.at("camera").at("background"));
    cam.addComponent<CameraFollow>();
    GameObject& looper = scene.createObject("BGLooper", &cam);
    looper.setLocalPosition({cfg.at("recycler").at("offsetFromCamera").get<float>(), 0, 10.0f});
    looper.addComponent<engine::Rigidbody2D>().setBodyType(engine::BodyType::Kinematic);
    addBox(looper, toVec2(cfg.at("recycler").at("size")), {}, true);

    // Backdrop panels side by side, overlapping by one unit.
    const json& bg = cfg.at("background");
    const int panels = bg.at("panels").get<int>();
    const float bw = bg.at("width").get<float>();
    GameObject& backdrop = scene.createObject("Backdrop");
    for (int i = 0; i < panels; ++i) {
        GameObject& p = scene.createObject("BGPanel" + std::to_string(i), &backdrop);
        p.setLocalPosition({bg.at("firstX").get<float>() + static_cast<float>(i) * (bw - 1.0f), bg.at("y").get<float>(), 0});
        addSprite(p, "sprites/bg_panel.png", "Background", 0, 50);
        addBox(p, {bw, bg.at("height").get<float>()}, {}, true);
        p.addComponent<BackGround>().numBGPanels = panels;
    }

    // The player.
    GameObject& player = scene.createObject("Player");
    player.setTag(TagDefine::Player);
    player.setLocalPosition({pc.at("start").at(0).get<float>(), pc.at("start").at(1).get<float>(), 0});
    auto& body = player.addComponent<engine::Rigidbody2D>();
    body.setGravityScale(pc.at("gravityScale").get<float>());
    body.setMass(pc.at("mass").get<float>());
    body.setFreezeRotation(true);
    addBox(player, toVec2(pc.at("collider"))).setEdgeRadius(pc.value("colliderRounding", 0.15f));
    auto& death = player.addComponent<engine::AudioSource>();
    death.clip = assets::clip(cfg.at("music").at("death").get<std::string>());
    const float ss = pc.at("spriteScale").get<float>();
    GameObject& back = scene.createObject("BirdBack", &player);
    back.setLocalScale({ss, ss, 1});
    auto& backR = addSprite(back, "sprites/avatar_0_back.png", "Default", 10);
    GameObject& front = scene.createObject("BirdFront", &player);
    front.setLocalScale({ss, ss, 1});
    auto& frontR = addSprite(front, "sprites/avatar_0_front.png", "Default", 11);
    front.addComponent<SetRenderQueue>().renderQueue = 3001;  // the face always over the body and the trail
    GameObject& trail = scene.createObject("Trail", &player);
    const json& tc = pc.at("trail");
    trail.setLocalPosition({tc.at("offset").at(0).get<float>(), tc.at("offset").at(1).get<float>(), 0});
    auto& ps = trail.addComponent<engine::ParticleSystem>();
    ps.emissionRate = tc.at("rate").get<float>();
    ps.startLifetime = tc.at("lifetime").get<float>();
    ps.startSize = tc.at("size").get<float>();
    ps.startSpeed = tc.at("speed").get<float>();
    ps.direction = {-1, 0.2f};
    ps.spreadDegrees = 40;
    ps.worldSpace = true;
    ps.shrink = true;
    ps.sprite = assets::sprite("sprites/particle.png");
    trail.addComponent<ConfigParticle>();  // the trail, and each jump's puff, draw in front
    auto& cp = player.addComponent<ColorPlayer>();
    cp.rigid = Ref<engine::Rigidbody2D>(&body);
    cp.birdBack = Ref<engine::SpriteRenderer>(&backR);
    cp.birdFront = Ref<engine::SpriteRenderer>(&frontR);
    cp.speed = pc.at("speed").get<float>();
    cp.jumpPower = pc.at("jumpPower").get<int>();
    cp.soundPlayer = Ref<engine::AudioSource>(&death);
    cp.particle = Ref<engine::ParticleSystem>(&ps);

    // The road: the chunks on stage, the parked pool and the reserve.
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

    // Music.
    GameObject& flow = scene.createObject("GameContainer");
    auto& menuMusic = scene.createObject("MenuMusic", &flow).addComponent<engine::AudioSource>();
    menuMusic.clip = assets::clip(cfg.at("music").at("menu").get<std::string>());
    menuMusic.loop = true;
    menuMusic.playOnAwake = true;
    auto& runMusic = scene.createObject("BgMusic", &flow).addComponent<engine::AudioSource>();
    runMusic.clip = assets::clip(cfg.at("music").at("run").get<std::string>());
    runMusic.loop = true;

    // UI.
    GameObject& canvasObj = scene.createObject("Canvas");
    canvasObj.addComponent<engine::Canvas>();
    auto& score = label(scene, "ScoreText", canvasObj, "0", 150, kInk, {0.5f, 1}, {0, -210}, {800, 200});
    score.bold = true;

    // Title menu.
    GameObject& title = scene.createObject("TitleMenu", &canvasObj);
    rect(title).stretch();
    GameObject& titleGui = scene.createObject("TitleGui", &title);
    rect(titleGui).stretch();
    GameObject& logo = uiObject(scene, "Logo", titleGui, {0.5f, 1}, {0, -420}, {900, 300});
    logo.addComponent<engine::Image>().sprite = assets::sprite("sprites/title.png");
    logo.getComponent<engine::Image>()->raycastTarget = false;
    auto& tap = button(scene, "taptoplay", titleGui, "sprites/button.png", roadColorOf(cfg, 0), {0.5f, 0.5f}, {0, 150}, {600, 200});
    label(scene, "Label", tap.gameObject(), "TAP TO PLAY", 70, Color::white(), {0.5f, 0.5f}, {0, 0}, {600, 200}).bold = true;
    auto& music = button(scene, "musicBtn", titleGui, "sprites/icon_sound_on.png", kInk, {0.5f, 0}, {-260, 330}, {170, 170});
    auto& rank = button(scene, "rankBtn", titleGui, "sprites/button_round.png", kPaper, {0.5f, 0}, {0, 330}, {200, 200});
    icon(scene, rank.gameObject(), "sprites/icon_rank.png", kInk, {130, 130});
    auto& profile = button(scene, "profileBtn", titleGui, "sprites/button_round.png", kPaper, {0.5f, 0}, {260, 330}, {200, 200});
    icon(scene, profile.gameObject(), "sprites/icon_profile.png", kInk, {130, 130});
    auto& menu = title.addComponent<TitleMenuPanel>();
    menu.guiMain = Ref<GameObject>(&titleGui);
    menu.taptoplay = Ref<engine::Button>(&tap);
    menu.musicBtn = Ref<engine::Button>(&music);
    menu.rankBtn = Ref<engine::Button>(&rank);
    menu.profileBtn = Ref<engine::Button>(&profile);
    menu.musicSprite = {assets::sprite("sprites/icon_sound_on.png"), assets::sprite("sprites/icon_sound_off.png")};

    // Game-over panel: best score and rarity line on a card; the buttons come two seconds later.
    GameObject& deathPanel = scene.createObject("DeathPanel", &canvasObj);
    rect(deathPanel).stretch();
    GameObject& deathGui = scene.createObject("DeathGui", &deathPanel);
    rect(deathGui).stretch();
    GameObject& card = uiObject(scene, "Card", deathGui, {0.5f, 0.5f}, {0, 200}, {900, 860});
    card.addComponent<engine::Image>().sprite = assets::sprite("sprites/panel.png");
    card.getComponent<engine::Image>()->color = kPaper;
    card.getComponent<engine::Image>()->raycastTarget = false;
    label(scene, "GameOver", card, "GAME OVER", 100, kInk, {0.5f, 1}, {0, -130}, {860, 140}).bold = true;
    auto& best = label(scene, "highScoreLbl", card, "Best Score: 0", 80, kInk, {0.5f, 0.5f}, {0, 40}, {860, 120});
    best.bold = true;
    auto& rarity = label(scene, "achiveLbl", card, "", 56, kInk, {0.5f, 0.5f}, {0, -170}, {780, 200});
    GameObject& group = scene.createObject("buttonGroup", &deathGui);
    rect(group).stretch();
    auto& retry = button(scene, "retryBtn", group, "sprites/button.png", roadColorOf(cfg, 0), {0.5f, 0.5f}, {0, -420},
                         {480, 160});
    label(scene, "Label", retry.gameObject(), "RETRY", 70, Color::white(), {0.5f, 0.5f}, {30, 0}, {400, 160}).bold = true;
    GameObject& retryIcon = uiObject(scene, "Icon", retry.gameObject(), {0, 0.5f}, {90, 0}, {100, 100});
    auto& ri = retryIcon.addComponent<engine::Image>();
    ri.sprite = assets::sprite("sprites/icon_retry.png");
    ri.raycastTarget = false;
    auto& share = button(scene, "shareBtn", group, "sprites/button_round.png", kPaper, {0.5f, 0.5f}, {-200, -640},
                         {180, 180});
    icon(scene, share.gameObject(), "sprites/icon_share.png", kInk, {110, 110});
    auto& rate = button(scene, "rateBtn", group, "sprites/button_round.png", kPaper, {0.5f, 0.5f}, {200, -640},
                        {180, 180});
    icon(scene, rate.gameObject(), "sprites/icon_rate.png", roadColorOf(cfg, 3), {110, 110});

    // The capture marker: a frame around the card with the bird and the game's name, shown only
    // while the death screenshot is taken, so the shared picture carries them.
    GameObject& marker = uiObject(scene, "ShotFrame", deathGui, {0.5f, 0.5f}, {0, 160}, {1000, 1080});
    const Color frameColor = roadColorOf(cfg, 0);
    for (const auto& [name, anchor, size] :
         {std::tuple{"Top", Vec2{0.5f, 1}, Vec2{1000, 14}}, std::tuple{"Bottom", Vec2{0.5f, 0}, Vec2{1000, 14}},
          std::tuple{"Left", Vec2{0, 0.5f}, Vec2{14, 1080}}, std::tuple{"Right", Vec2{1, 0.5f}, Vec2{14, 1080}}}) {
        GameObject& bar = uiObject(scene, name, marker, anchor, {0, 0}, size);
        auto& img = bar.addComponent<engine::Image>();
        img.color = frameColor;
        img.raycastTarget = false;
    }
    GameObject& shotBird = uiObject(scene, "Bird", marker, {0, 1}, {120, -110}, {170, 170});
    auto& shotBack = shotBird.addComponent<engine::Image>();
    shotBack.raycastTarget = false;
    GameObject& shotFront = uiObject(scene, "Front", shotBird, {0.5f, 0.5f}, {0, 0}, {170, 170});
    auto& shotFrontImg = shotFront.addComponent<engine::Image>();
    shotFrontImg.raycastTarget = false;
    label(scene, "Caption", marker, "VANTREL", 48, frameColor, {0.5f, 0}, {0, 50}, {600, 70}).bold = true;
    auto& decor = marker.addComponent<ShotFrameBird>();
    decor.back = Ref<engine::Image>(&shotBack);
    decor.front = Ref<engine::Image>(&shotFrontImg);
    marker.setActive(false);
    auto& shooter = scene.createObject("ScreenshotNow").addComponent<ScreenshotNow>();
    shooter.rectT = Ref<engine::RectTransform>(&rect(marker));

    // The share facility and its short notice.
    GameObject& sharer = scene.createObject("NativeShare", &canvasObj);
    rect(sharer).stretch();
    auto& toast = label(scene, "ShareNotice", sharer, "", 40, kInk, {0.5f, 1}, {0, -70}, {1040, 130});
    toast.gameObject().setActive(false);
    auto& native = sharer.addComponent<NativeShare>();
    native.toast = Ref<engine::Text>(&toast);

    auto& dp = deathPanel.addComponent<DeathPanel>();
    dp.guiMain = Ref<GameObject>(&deathGui);
    dp.highScoreLbl = Ref<engine::Text>(&best);
    dp.achiveLbl = Ref<engine::Text>(&rarity);
    dp.retryBtn = Ref<engine::Button>(&retry);
    dp.shareBtn = Ref<engine::Button>(&share);
    dp.rateBtn = Ref<engine::Button>(&rate);
    dp.buttonGroup = Ref<GameObject>(&group);
    dp.shareSheet = Ref<NativeShare>(&native);
    deathGui.setActive(false);

    // The top five after a death: a strip over the game-over card, outside the panel stack.
    GameObject& topAfter = scene.createObject("HighscoreDeathPanel", &canvasObj);
    rect(topAfter).stretch();
    GameObject& topAfterGui = scene.createObject("HighscoreDeathGui", &topAfter);
    rect(topAfterGui).stretch();
    GameObject& strip = uiObject(scene, "Card", topAfterGui, {0.5f, 0}, {0, 110}, {900, 140});
    auto& stripImg = strip.addComponent<engine::Image>();
    stripImg.sprite = assets::sprite("sprites/panel.png");
    stripImg.color = Color(1, 1, 1, 0.8f);
    stripImg.raycastTarget = false;
    label(scene, "Title", strip, "TOP 5", 60, kInk, {0.5f, 0.5f}, {0, 0}, {860, 120}).bold = true;
    topAfter.addComponent<HighscoreDeathPanel>().guiMain = Ref<GameObject>(&topAfterGui);
    topAfterGui.setActive(false);

    // Avatar store: a row of avatar buttons named by their number, each with its lock first.
    GameObject& store = scene.createObject("StorePanel", &canvasObj);
    rect(store).stretch();
    GameObject& storeGui = scene.createObject("StoreGui", &store);
    rect(storeGui).stretch();
    GameObject& storeCard = uiObject(scene, "Card", storeGui, {0.5f, 0.5f}, {0, 60}, {960, 1280});
    storeCard.addComponent<engine::Image>().sprite = assets::sprite("sprites/panel.png");
    storeCard.getComponent<engine::Image>()->color = kPaper;
    label(scene, "Title", storeCard, "AVATARS", 90, kInk, {0.5f, 1}, {0, -120}, {800, 140}).bold = true;
    label(scene, "Hint", storeCard, "A new friend every 15 points of best score", 40, kInk, {0.5f, 1}, {0, -220},
          {860, 80});
    auto& shop = store.addComponent<StorePanel>();
    shop.guiMain = Ref<GameObject>(&storeGui);
    const int avatars = cfg.value("avatars", 10);
    for (int n = 0; n < avatars; ++n) {
        const std::string id = std::to_string(n);
        shop.avaBacks.push_back(assets::sprite("sprites/avatar_" + id + "_back.png"));
        shop.avaFronts.push_back(assets::sprite("sprites/avatar_" + id + "_front.png"));
        const int col = n % 4, row = n / 4;
        const Vec2 at{-330.0f + 220.0f * static_cast<float>(col), 250.0f - 250.0f * static_cast<float>(row)};
        GameObject& slot = uiObject(scene, "Slot" + id, storeCard, {0.5f, 0.5f}, at, {200, 200});
        auto& slotImg = slot.addComponent<engine::Image>();
        slotImg.sprite = assets::sprite("sprites/button_round.png");
        slotImg.color = Color(0.93f, 0.93f, 0.97f, 1);
        slotImg.raycastTarget = false;
        // The button's own image is the avatar's back layer: a black silhouette while locked.
        auto& ava = button(scene, id, slot, "sprites/avatar_" + id + "_back.png", roadColorOf(cfg, 0), {0.5f, 0.5f},
                           {0, 0}, {170, 170});
        GameObject& lock = uiObject(scene, "Lock", ava.gameObject(), {0.5f, 0.5f}, {45, -45}, {90, 90});
        auto& lockImg = lock.addComponent<engine::Image>();
        lockImg.sprite = assets::sprite("sprites/lock.png");
        lockImg.raycastTarget = false;
        icon(scene, ava.gameObject(), "sprites/avatar_" + id + "_front.png", Color::white(), {170, 170});
        shop.avaBtns.emplace_back(&ava);
    }
    auto& storeBack = button(scene, "backBtn", storeCard, "sprites/button_round.png", kInk, {0.5f, 0}, {0, 140}, {160, 160});
    icon(scene, storeBack.gameObject(), "sprites/icon_back.png", Color::white(), {100, 100});
    shop.backBtn = Ref<engine::Button>(&storeBack);
    storeGui.setActive(false);

    // Online top five (opened over the title, outside the panel stack).
    GameObject& top = scene.createObject("HighscorePanel", &canvasObj);
    rect(top).stretch();
    GameObject& topGui = scene.createObject("HighscoreGui", &top);
    rect(topGui).stretch();
    GameObject& topCard = uiObject(scene, "Card", topGui, {0.5f, 0.5f}, {0, 0}, {900, 1100});
    topCard.addComponent<engine::Image>().sprite = assets::sprite("sprites/panel.png");
    topCard.getComponent<engine::Image>()->color = kPaper;
    label(scene, "Title", topCard, "TOP 5", 90, kInk, {0.5f, 1}, {0, -120}, {800, 140}).bold = true;
    auto& topClose = button(scene, "closeBtn", topCard, "sprites/button_round.png", kInk, {0.5f, 0}, {0, 140}, {160, 160});
    icon(scene, topClose.gameObject(), "sprites/icon_back.png", Color::white(), {100, 100});
    top.addComponent<HighscorePanel>().guiMain = Ref<GameObject>(&topGui);
    auto& closeTop = top.addComponent<CloseOnClick>();
    closeTop.button = Ref<engine::Button>(&topClose);
    closeTop.popStack = false;
    closeTop.target = Ref<GameObject>(&topGui);
    topGui.setActive(false);

    // Tuning panel for designers: hidden in the shipped game, F2 shows it.
    GameObject& tuning = scene.createObject("TestConfig", &canvasObj);
    rect(tuning).stretch();
    GameObject& tuningPanel = uiObject(scene, "TuningPanel", tuning, {0.5f, 1}, {0, -620}, {900, 560});
    auto& tpBg = tuningPanel.addComponent<engine::Image>();
    tpBg.sprite = assets::sprite("sprites/panel.png");
    tpBg.color = Color(1, 1, 1, 0.95f);
    label(scene, "Title", tuningPanel, "TUNING", 56, kInk, {0.5f, 1}, {0, -60}, {800, 80}).bold = true;
    auto field = [&](const std::string& name, const std::string& caption, const std::string& value, float y) -> engine::InputField& {
        label(scene, name + "Label", tuningPanel, caption, 44, kInk, {0, 1}, {200, y}, {340, 90}).alignment =
            engine::TextAlign::MiddleLeft;
        GameObject& box = uiObject(scene, name, tuningPanel, {1, 1}, {-250, y}, {380, 100});
        auto& bg = box.addComponent<engine::Image>();
        bg.color = Color(0.92f, 0.93f, 0.97f, 1);
        auto& text = label(scene, "Text", box, value, 48, kInk, {0.5f, 0.5f}, {0, 0}, {350, 90});
        auto& hint = label(scene, "Placeholder", box, "", 40, Color(0.5f, 0.5f, 0.6f, 1), {0.5f, 0.5f}, {0, 0}, {350, 90});
        auto& input = box.addComponent<engine::InputField>();
        input.textComponent = Ref<engine::Text>(&text);
        input.placeholder = Ref<engine::Text>(&hint);
        input.setText(value);
        return input;
    };
    auto fmt = [](float v) {
        std::string t = std::to_string(v);
        t.erase(t.find_last_not_of('0') + 1);
        if (!t.empty() && t.back() == '.') t.pop_back();
        return t;
    };
    auto& speedIn = field("SpeedIn", "Run speed", fmt(pc.at("speed").get<float>()), -170);
    auto& jumpIn = field("JumpIn", "Jump power", std::to_string(pc.at("jumpPower").get<int>()), -290);
    auto& scaleIn = field("TimeScaleIn", "Time scale", "1", -410);
    auto& tuner = tuning.addComponent<TestConfig>();
    tuner.speedIn = Ref<engine::InputField>(&speedIn);
    tuner.jumpIn = Ref<engine::InputField>(&jumpIn);
    tuner.timeScale = Ref<engine::InputField>(&scaleIn);
    tuner.panel = Ref<GameObject>(&tuningPanel);
    TestConfig::bindTimeScale(scaleIn, tuner);

    // The flow controller last: it is found by class, and its fields point at the above.
    auto& gc = flow.addComponent<GameContainer>();
    for (const auto& c : cfg.at("roadColor")) gc.roadColor.push_back(toColor(c));
    gc.scoreTxt = Ref<engine::Text>(&score);
    gc.roadHolder = Ref<GameObject>(&holder);
    gc.bgMusic = Ref<engine::AudioSource>(&runMusic);
    gc.menuMusic = Ref<engine::AudioSource>(&menuMusic);
}

}  // namespace

void registerGameScene(engine::Engine& engine) { engine.registerScene(kGameSceneName, buildScene); }

}  // namespace vantrel
