/*
 * Creates the playing world from the scene values: a camera with the recycler riding on it, a row
 * of backdrop panels and the player, and, through a separate call, the two music sources. Gravity
 * is set first, if physics exists, and then three local builders run, sharing only the scene and
 * the values. The camera takes its first view from the player's configured start, so it can be
 * built before the player object.
 */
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

void buildCamera(Scene& scene, const SceneValues& v) {
    GameObject& cam = scene.createObject("Main Camera");
    cam.setTag("MainCamera");
    const engine::Vec3 view = CameraFollow::viewFor(v.player.start.x);
    cam.setLocalPosition(view);
    auto& camera = cam.addComponent<engine::Camera>();
    camera.orthographicSize = v.camera.orthographicSize;
    camera.backgroundColor = v.camera.background;
    cam.addComponent<CameraFollow>();
    // The recycler travels behind the view, in the world's plane, and moves what it leaves
    // behind ahead.
    GameObject& looper = scene.createObject("BGLooper", &cam);
    // Negating the camera's z brings the child back to world depth 0: with the camera at -10, a
    // local 10 cancels it.
    looper.setLocalPosition({v.recycler.offsetFromCamera, 0, -view.z});
    // Gravity does not pull a kinematic body, so the recycler is not dragged away from the camera
    // that carries it.
    looper.addComponent<engine::Rigidbody2D>().setBodyType(engine::BodyType::Kinematic);
    addBox(looper, v.recycler.size, {}, true);
}

// Panels side by side, overlapping as the panels expect when they move ahead.
void buildBackdrop(Scene& scene, const SceneValues& v) {
    const auto& bg = v.background;
    GameObject& backdrop = scene.createObject("Backdrop");
    for (int i = 0; i < bg.panels; ++i) {
        GameObject& p = scene.createObject("BGPanel" + std::to_string(i), &backdrop);
        // Neighbours stand one width less the overlap apart. With a width of 20, an overlap of 0.5
        // and a firstX of -10, three panels land at -10, 9.5 and 29.
        p.setLocalPosition({bg.firstX + static_cast<float>(i) * (bg.width - BackGround::kOverlap), bg.y, 0});
        addSprite(p, "sprites/bg_panel.png", "Background", 0, bg.pixelsPerUnit);
        addBox(p, {bg.width, bg.height}, {}, true);
        p.addComponent<BackGround>().numBGPanels = bg.panels;
    }
}

void buildPlayer(Scene& scene, const SceneValues& v) {
    const auto& pc = v.player;
    GameObject& player = scene.createObject("Player");
    player.setTag(TagDefine::Player);
    player.setLocalPosition({pc.start.x, pc.start.y, 0});
    auto& body = player.addComponent<engine::Rigidbody2D>();
    // Multiplies the world gravity set in buildWorld: a scale of 3 under a gravity of -10 pulls
    // the player at -30.
    body.setGravityScale(pc.gravityScale);
    body.setMass(pc.mass);
    body.setFreezeRotation(true);
    addBox(player, pc.collider).setEdgeRadius(pc.colliderRounding);
    auto& death = player.addComponent<engine::AudioSource>();
    death.clip = assets::clip(v.music.death);
    // The scale goes on the two sprite children and not on the player, so changing it leaves the
    // collider's size alone.
    const float ss = pc.spriteScale;
    GameObject& back = scene.createObject("BirdBack", &player);
    back.setLocalScale({ss, ss, 1});
    auto& backR = addSprite(back, "sprites/avatar_0_back.png", "Default", 10);
    GameObject& front = scene.createObject("BirdFront", &player);
    front.setLocalScale({ss, ss, 1});
    auto& frontR = addSprite(front, "sprites/avatar_0_front.png", "Default", 11);
    front.addComponent<SetRenderQueue>().renderQueue = kBirdFaceQueue;
    GameObject& trail = scene.createObject("Trail", &player);
    const auto& tc = pc.trail;
    trail.setLocalPosition({tc.offset.x, tc.offset.y, 0});
    auto& ps = trail.addComponent<engine::ParticleSystem>();
    ps.emissionRate = tc.rate;
    ps.startLifetime = tc.lifetime;
    ps.startSize = tc.size;
    ps.startSpeed = tc.speed;
    ps.direction = tc.direction;
    ps.spreadDegrees = tc.spreadDegrees;
    // Emitted particles stay where they were born instead of moving along with the player, which
    // is what leaves a trail.
    ps.worldSpace = true;
    ps.shrink = true;
    ps.sprite = assets::sprite("sprites/particle.png");
    trail.addComponent<ConfigParticle>();  // the trail, and each jump's puff, draw in front
    // The references below point at components made above, so this part must stay after them.
    auto& cp = player.addComponent<ColorPlayer>();
    cp.rigid = Ref<engine::Rigidbody2D>(&body);
    cp.birdBack = Ref<engine::SpriteRenderer>(&backR);
    cp.birdFront = Ref<engine::SpriteRenderer>(&frontR);
    cp.speed = pc.speed;
    cp.jumpPower = pc.jumpPower;
    cp.soundPlayer = Ref<engine::AudioSource>(&death);
    cp.particle = Ref<engine::ParticleSystem>(&ps);
    cp.mark = Ref<ColorMark>(&markBird(scene, player, v.colorAssist.bird));
}

}  // namespace

void buildWorld(Scene& scene, const SceneValues& v) {
    if (auto* physics = engine::Physics2D::get()) physics->setGravity({0, v.gravity});
    buildCamera(scene, v);
    buildBackdrop(scene, v);
    buildPlayer(scene, v);
}

Music buildMusic(Scene& scene, const SceneValues& v) {
    GameObject& flow = scene.createObject("GameContainer");
    auto& menu = scene.createObject("MenuMusic", &flow).addComponent<engine::AudioSource>();
    menu.clip = assets::clip(v.music.menu);
    menu.loop = true;
    // This source is told to start by itself; the run music gets a clip and a loop but no such
    // setting here.
    menu.playOnAwake = true;
    auto& run = scene.createObject("BgMusic", &flow).addComponent<engine::AudioSource>();
    run.clip = assets::clip(v.music.run);
    run.loop = true;
    return {flow, menu, run};
}

}  // namespace vantrel::scenekit
