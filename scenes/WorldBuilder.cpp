#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "scenes/Assets.h"
#include "scenes/Builders.h"
#include "scenes/ColorMarks.h"
#include "scenes/SceneKit.h"
#include "src/core/TagDefine.h"
#include "src/game/BackGround.h"
#include "src/game/CameraFollow.h"
#include "src/game/ColorPlayer.h"
#include "src/game/ConfigParticle.h"
#include "src/game/SetRenderQueue.h"

namespace vantrel::scenekit {

namespace {

void buildCamera(Scene& scene, const json& cfg) {
    GameObject& cam = scene.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.setLocalPosition({cfg.at("player").at("start").at(0).get<float>() + 10.0f, -0.5f, -10.0f});
    auto& camera = cam.addComponent<engine::Camera>();
    camera.orthographicSize = cfg.at("camera").at("orthographicSize").get<float>();
    camera.backgroundColor = toColor(cfg.at("camera").at("background"));
    cam.addComponent<CameraFollow>();
    // The recycler travels behind the view and moves what it leaves behind ahead.
    GameObject& looper = scene.createObject("BGLooper", &cam);
    looper.setLocalPosition({cfg.at("recycler").at("offsetFromCamera").get<float>(), 0, 10.0f});
    looper.addComponent<engine::Rigidbody2D>().setBodyType(engine::BodyType::Kinematic);
    addBox(looper, toVec2(cfg.at("recycler").at("size")), {}, true);
}

// Panels side by side, overlapping by one unit.
void buildBackdrop(Scene& scene, const json& cfg) {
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
}

void buildPlayer(Scene& scene, const json& cfg) {
    const json& pc = cfg.at("player");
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
    cp.mark = Ref<ColorMark>(&markBird(scene, player));
}

}  // namespace

void buildWorld(Scene& scene, const json& cfg) {
    if (auto* physics = engine::Physics2D::get()) physics->setGravity({0, cfg.value("gravity", -9.81f)});
    buildCamera(scene, cfg);
    buildBackdrop(scene, cfg);
    buildPlayer(scene, cfg);
}

Music buildMusic(Scene& scene, const json& cfg) {
    GameObject& flow = scene.createObject("GameContainer");
    auto& menu = scene.createObject("MenuMusic", &flow).addComponent<engine::AudioSource>();
    menu.clip = assets::clip(cfg.at("music").at("menu").get<std::string>());
    menu.loop = true;
    menu.playOnAwake = true;
    auto& run = scene.createObject("BgMusic", &flow).addComponent<engine::AudioSource>();
    run.clip = assets::clip(cfg.at("music").at("run").get<std::string>());
    run.loop = true;
    return {flow, menu, run};
}

}  // namespace vantrel::scenekit
