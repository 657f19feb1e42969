#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "engine/codec/Image.h"
#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/render/BandWorkers.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PreparedImage.h"
#include "engine/render/RasterCommands.h"
#include "engine/render/TextureCache.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {

constexpr int W = RenderSystem::kTargetWidth;
constexpr int H = RenderSystem::kTargetHeight;
// Rows drawn together: a band of the frame (about 270 KB) stays in a core's cache.
constexpr int kBandRows = 64;
// Frames smaller than this many pixels are drawn on the calling thread alone: waking workers
// and handing out bands costs more than they save on a window-sized frame.
constexpr int kThreadedPixels = 1400000;

int scaledSize(int reference, float scale) { return std::max(1, static_cast<int>(reference * scale + 0.5f)); }

// The camera's mapping from world units to target pixels.
struct View {
    Vec2 centre{};
    float k = H / 10.0f;  // pixels per world unit
    Vec2 toTarget(Vec2 w) const { return {(w.x - centre.x) * k + W * 0.5f, (w.y - centre.y) * k + H * 0.5f}; }
    Vec2 toWorld(Vec2 s) const { return {(s.x - W * 0.5f) / k + centre.x, (s.y - H * 0.5f) / k + centre.y}; }
};

View viewOf(const Camera* cam) {
    View v;
    const float size = cam ? cam->orthographicSize : Camera{}.orthographicSize;
    if (cam && cam->gameObjectPtr()) v.centre = cam->gameObject().position().xy();
    v.k = size > 0 ? H / (2.0f * size) : H / 10.0f;
    return v;
}

// White, with alpha falling off smoothly from a solid core to the rim.
TexturePtr makeSoftDot() {
    constexpr int N = 64;
    auto tex = std::make_shared<Texture>(N, N);
    tex->name = "Default-Particle";
    auto& px = tex->pixels();
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float dx = (x + 0.5f) / N * 2 - 1, dy = (y + 0.5f) / N * 2 - 1;
            const float d = std::sqrt(dx * dx + dy * dy);
            float t = std::clamp((1.0f - d) / 0.7f, 0.0f, 1.0f);
            t = t * t * (3 - 2 * t);
            uint8_t* p = px.data() + (static_cast<size_t>(y) * N + x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(t * 255.0f + 0.5f);
        }
    tex->touch();
    return tex;
}

}  // namespace

struct RenderSystem::Impl {
    class FramePainter : public Painter {
    public:
        explicit FramePainter(Impl& im) : im_(im) {}
        void fillRect(Rect dst, Color color) override { im_.cmds.fillRect(dst, color); }
        void drawTexture(const Texture& tex, Rect src, Rect dst, Color tint) override {
            im_.cmds.quad(im_.cache.get(tex), src, {dst.x, dst.y}, {dst.w, 0}, {0, dst.h}, tint);
        }
        int width() const override { return W; }
        int height() const override { return H; }

    private:
        Impl& im_;
    };

    struct DrawItem {
        int queue, layer, order;
        uint32_t sceneIndex;
        Renderer* renderer;
        bool operator<(const DrawItem& o) const {
            if (queue != o.queue) return queue < o.queue;
            if (layer != o.layer) return layer < o.layer;
            if (order != o.order) return order < o.order;
            return sceneIndex < o.sceneIndex;
        }
    };

    // What a worker made of a texture for prepareAhead.
    struct Made {
        std::shared_ptr<PreparedImage> image;             // null: left to the frame
        std::shared_ptr<std::vector<uint8_t>> decoded;   // a PNG's pixels, when the image shares them
    };
    struct Ahead {
        std::weak_ptr<Texture> texture;
        uint64_t version;
        Job<Made> job;
    };

    struct Overlay {
        int id;
        std::function<void(Painter&)> draw;
        bool removed = false;
    };

    explicit Impl(RenderSystem& s)
        : self(s), cmds(W, H), last(W, H), painter(*this) {
        target = {nullptr, W, H};
        dot = Sprite::whole(makeSoftDot());
        draws.reserve(256);
        systems.reserve(16);
    }

    std::vector<uint8_t>& buffer();
    void collect(Engine& engine);
    void visit(GameObject& o);
    void record();
    void draw(bool always);
    void execute(const RasterTarget& into);
    void setScale(float s);
    const std::vector<uint8_t>& referenceFrame(Engine& engine);
    bool take(Ahead& a);
    void takeAhead();
    void drawSprite(SpriteRenderer& sr, const View& v);
    void drawParticles(ParticleSystemRenderer& pr, const View& v);

    RenderSystem& self;
    std::vector<uint8_t> frame;
    RasterTarget target;
    TextureCache cache;
    RasterCommands cmds;
    RasterCommands last;     // what the frame on show was drawn from
    bool lastValid = false;  // `frame` holds what `last` draws
    bool changed = true;     // the last renderPhase drew something new
    bool collectedThisStep = false;  // draws and systems hold the scene as the last step left it
    float scale = 1;         // frame pixels per reference pixel
    // The frame at the reference size, drawn on demand for screen reads of a scaled frame.
    std::vector<uint8_t> reference;
    int64_t referenceFrameNo = -1;
    std::unique_ptr<BandWorkers> workers;  // made at the first frame drawn
    FramePainter painter;
    Sprite dot;
    std::vector<std::string> layers{"Background", "Default", "Foreground", "UI"};
    std::vector<Renderer*> registry;
    std::vector<DrawItem> draws;
    std::vector<ParticleSystem*> systems;
    Camera* camera = nullptr;
    uint32_t nextIndex = 0;
    std::vector<Ahead> ahead;
    std::vector<Overlay> overlays, addedWhileDrawing;
    int nextOverlayId = 0;
    bool drawingOverlays = false;
};

void RenderSystem::Impl::visit(GameObject& o) {
    if (!o.alive() || !o.activeInHierarchy()) return;
    for (const auto& cp : o.components()) {
        Component* c = cp.get();
        if (!c->alive()) continue;
        if (auto* r = componentCast<Renderer>(c)) {
            // A renderer enabled before this system existed joins now.
            if (r->live_ && !r->system_) self.registerRenderer(r);
            if (r->system_ != &self) continue;
            r->sceneIndex_ = nextIndex++;
            if (r->enabled)
                draws.push_back({r->renderQueue(), self.sortingLayerIndex(r->sortingLayerName), r->sortingOrder,
                                 r->sceneIndex_, r});
        } else if (auto* ps = componentCast<ParticleSystem>(c)) {
            systems.push_back(ps);
        } else if (!camera) {
            if (auto* cam = componentCast<Camera>(c)) camera = cam;
        }
    }
    const auto& kids = o.children();
    for (size_t i = 0; i < kids.size(); ++i) visit(*kids[i]);
}

// Only what never changes again goes to the worker: the texture's decoded pixels (a write to the
// texture from now on goes to a copy of its own) or its PNG file's bytes.
void RenderSystem::prepareAhead(const TexturePtr& tex) {
    Impl& im = *impl_;
    if (!enabled_ || !tex || !Engine::hasCurrent() || tex->width() <= 0 || tex->height() <= 0) return;
    if (tex->prepared_ || im.cache.holds(*tex)) return;
    for (const Impl::Ahead& a : im.ahead)
        if (a.version == tex->version() && a.texture.lock() == tex) return;
    const std::shared_ptr<const std::vector<uint8_t>> pixels = tex->pixels_;
    const std::shared_ptr<const std::vector<uint8_t>> png = pixels ? nullptr : tex->png_;
    if (!pixels && !png) return;
    const int w = tex->width(), h = tex->height();
    const Texture::Format format = tex->format();
    const bool half = im.cache.halfSize();
    Job<Impl::Made> job = Engine::current().jobs().submit([pixels, png, w, h, format, half] {
        Impl::Made made;
        std::shared_ptr<const std::vector<uint8_t>> from = pixels;
        if (!from) {
            codec::DecodeResult r = codec::decodeImage(*png);
            // What the decoder refuses is left to the frame's decode, which says why.
            if (!r || r.texture->width() != w || r.texture->height() != h || r.texture->format() != format) return made;
            made.decoded = std::make_shared<std::vector<uint8_t>>(std::move(r.texture->pixels()));
            from = made.decoded;
        }
        made.image = std::make_shared<PreparedImage>(PreparedImage::make(std::move(from), w, h, format));
        if (half) made.image->addHalf();
        // As the frame does: decoded pixels that the image does not share are let go (the
        // texture can decode them again).
        if (!made.image->sharesPixels()) made.decoded.reset();
        return made;
    });
    im.ahead.push_back({tex, tex->version(), std::move(job)});
}

// False while the work is still under way (under Pickup::Wait it is waited for instead).
bool RenderSystem::Impl::take(Ahead& a) {
    if (!a.job.ready()) return false;
    Made made;
    try {
        made = a.job.take();
    } catch (const std::exception&) {
        return true;  // abandoned as the engine quits
    }
    const TexturePtr tex = a.texture.lock();
    if (!tex || !made.image || tex->version() != a.version || cache.holds(*tex)) return true;
    // A PNG decoded on the worker is the texture's pixels now, as a decode on the frame would
    // leave it.
    if (made.decoded && !tex->pixels_) tex->pixels_ = std::move(made.decoded);
    tex->prepared_ = std::move(made.image);
    return true;
}

void RenderSystem::Impl::takeAhead() {
    std::erase_if(ahead, [this](Ahead& a) { return take(a); });
}

bool RenderSystem::prepareFinished(const Texture& tex) {
    auto& ahead = impl_->ahead;
    auto forTex = [&](const Impl::Ahead& a) { return a.texture.lock().get() == &tex; };
    std::erase_if(ahead, [&](Impl::Ahead& a) { return forTex(a) && impl_->take(a); });
    return std::none_of(ahead.begin(), ahead.end(), forTex);
}

bool RenderSystem::readyToDraw(const Texture& tex) const { return tex.prepared_ || impl_->cache.holds(tex); }

void RenderSystem::Impl::collect(Engine& engine) {
    draws.clear();
    systems.clear();
    camera = nullptr;
    nextIndex = 0;
    Scene& scene = engine.scene();
    for (const auto& r : scene.roots()) visit(*r);
    for (const auto& r : scene.keptRoots()) visit(*r);
}

void RenderSystem::Impl::drawSprite(SpriteRenderer& sr, const View& v) {
    const Sprite& sp = sr.sprite;
    if (!sp.texture || !(sr.color.a > 0)) return;
    const GameObject& go = sr.gameObject();
    const Vec3 pos = go.position();
    const Vec3 scale = go.lossyScale();
    const float rot = degToRad(go.rotation());
    const float ppu = sp.pixelsPerUnit > 0 ? sp.pixelsPerUnit : 100.0f;
    const float w = sp.rect.w / ppu * scale.x, h = sp.rect.h / ppu * scale.y;
    const Vec2 ax{std::cos(rot), std::sin(rot)}, ay{-ax.y, ax.x};
    const Vec2 corner = pos.xy() + ax * (-sp.pivot.x * w) + ay * (-sp.pivot.y * h);
    cmds.quad(cache.get(*sp.texture), sp.rect, v.toTarget(corner), ax * (w * v.k), ay * (h * v.k), sr.color, sr.flipX);
}

void RenderSystem::Impl::drawParticles(ParticleSystemRenderer& pr, const View& v) {
    const ParticleSystem* ps = pr.gameObject().getComponent<ParticleSystem>();
    if (!ps || ps->particleCount() == 0) return;
    const Sprite& sp = ps->sprite ? ps->sprite : dot;
    if (!(sp.rect.w > 0) || !(sp.rect.h > 0)) return;
    const RasterImage img = cache.get(*sp.texture);
    const Vec2 base = ps->worldSpace ? Vec2{} : pr.gameObject().position().xy();
    const float aspect = sp.rect.w / sp.rect.h;
    const auto& parts = ps->particles();
    for (int i = 0; i < ps->particleCount(); ++i) {
        const ParticleSystem::Particle& p = parts[static_cast<size_t>(i)];
        if (!(p.color.a > 0) || !(p.size > 0)) continue;
        const float h = p.size * v.k, w = h * aspect;
        const Vec2 c = v.toTarget(base + p.pos);
        cmds.quad(img, sp.rect, {c.x - w * 0.5f, c.y - h * 0.5f}, {w, 0}, {0, h}, p.color);
    }
}

void RenderSystem::Impl::record() {
    if (camera && camera->orthographicSize > 0) {
        cmds.clear(camera->backgroundColor);
        const View v = viewOf(camera);
        std::sort(draws.begin(), draws.end());
        for (const DrawItem& d : draws) {
            if (auto* sr = componentCast<SpriteRenderer>(d.renderer)) drawSprite(*sr, v);
            else if (auto* pr = componentCast<ParticleSystemRenderer>(d.renderer)) drawParticles(*pr, v);
        }
    } else {
        cmds.clear(Color::black());
    }
    drawingOverlays = true;
    for (size_t i = 0; i < overlays.size(); ++i)
        if (!overlays[i].removed) guardedInvoke([&] { overlays[i].draw(painter); });
    drawingOverlays = false;
    std::erase_if(overlays, [](const Overlay& o) { return o.removed; });
    for (auto& o : addedWhileDrawing) overlays.push_back(std::move(o));
    addedWhileDrawing.clear();
}

void RenderSystem::Impl::execute(const RasterTarget& into) {
    BandWorkers* on = nullptr;
    if (static_cast<int64_t>(into.w) * into.h >= kThreadedPixels) {
        if (!workers) workers = std::make_unique<BandWorkers>();  // made at the first big frame
        on = workers.get();
    }
    cmds.executeInBands(into, kBandRows, on);
}

// The frame's pixels, made (opaque black) when first needed: a window sets its own size before
// the first frame, so the reference-sized buffer is never made there.
std::vector<uint8_t>& RenderSystem::Impl::buffer() {
    if (frame.empty()) {
        const size_t n = static_cast<size_t>(target.w) * target.h;
        frame.resize(n * 4);
        const Color black = Color::black();
        const uint32_t word = packPremultiplied(black);
        for (size_t i = 0; i < n; ++i) std::memcpy(frame.data() + i * 4, &word, 4);
        target.data = frame.data();
    }
    return frame;
}

// Records the frame; draws it unless it is exactly the frame on show (nothing moved, no
// particle, no tween, no label changed), which `always` overrides.
void RenderSystem::Impl::draw(bool always) {
    const uint64_t uploadsBefore = cache.uploads();
    record();
    const bool same = lastValid && cache.uploads() == uploadsBefore && cmds.sameAs(last);
    changed = always || !same;
    if (changed) {
        buffer();
        execute(target);
        last.copyFrom(cmds);
        lastValid = true;
    }
    cmds.reset();
    cache.endFrame();
}

void RenderSystem::Impl::setScale(float s) {
    if (!(s > 0) || s == scale) return;
    scale = s;
    cache.setHalfSize(s < 1);
    const int fw = scaledSize(W, s), fh = scaledSize(H, s);
    std::vector<uint8_t>().swap(frame);  // made again at the new size when next drawn
    target = {nullptr, fw, fh};
    cmds.setOutput(s, fw, fh);
    last.setOutput(s, fw, fh);
    lastValid = false;
    referenceFrameNo = -1;
    std::vector<uint8_t>().swap(reference);
}

// Screen reads, screenshots and captures see the reference 1080x1920 picture whatever size
// the window draws at: a scaled frame is drawn once more at the reference size for them.
const std::vector<uint8_t>& RenderSystem::Impl::referenceFrame(Engine& engine) {
    if (scale == 1) return buffer();
    const int64_t now = static_cast<int64_t>(engine.time().frameCount);
    if (referenceFrameNo != now || reference.empty()) {
        reference.resize(static_cast<size_t>(W) * H * 4);
        cmds.setOutput(1, W, H);
        collect(engine);
        record();
        execute({reference.data(), W, H});
        cmds.reset();
        cmds.setOutput(scale, target.w, target.h);
        referenceFrameNo = now;
    }
    return reference;
}

RenderSystem::RenderSystem() : impl_(std::make_unique<Impl>(*this)) {}

RenderSystem::~RenderSystem() {
    for (Renderer* r : impl_->registry) r->system_ = nullptr;
}

RenderSystem* RenderSystem::get() { return Engine::hasCurrent() ? Engine::current().system<RenderSystem>() : nullptr; }

void RenderSystem::setSortingLayers(std::vector<std::string> names) { impl_->layers = std::move(names); }

int RenderSystem::sortingLayerIndex(const std::string& name) const {
    const auto& l = impl_->layers;
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == name) return static_cast<int>(i);
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == "Default") return static_cast<int>(i);
    return 0;
}

void RenderSystem::stepEnd(Engine& engine) {
    impl_->collectedThisStep = false;
    // Particles move with game time whether or not frames are drawn, so a logic-only run
    // behaves as a drawn one, and a window's frame of several steps as several headless ones.
    const float dt = engine.time().deltaTime;
    if (!(dt > 0)) return;
    if (!enabled_) {
        // Undrawn, nothing else needs the look over the scene.
        for (ParticleSystem* ps : ParticleSystem::enabledSystems())
            if (&ps->scene() == &engine.scene()) ps->simulate(dt);
        return;
    }
    impl_->collect(engine);
    impl_->collectedThisStep = true;
    for (ParticleSystem* ps : impl_->systems) ps->simulate(dt);
}

void RenderSystem::renderPhase(Engine& engine) {
    impl_->takeAhead();
    if (!enabled_) {
        impl_->changed = false;
        return;
    }
    // Nothing changes the scene between a step's end and the draw after it: what the step
    // collected is still the scene.
    if (!impl_->collectedThisStep) impl_->collect(engine);
    impl_->collectedThisStep = false;
    impl_->draw(false);
}

void RenderSystem::render(Engine& engine) {
    impl_->takeAhead();
    impl_->collect(engine);
    impl_->draw(true);
}

void RenderSystem::setDrawScale(float scale) { impl_->setScale(scale); }
float RenderSystem::drawScale() const { return impl_->scale; }
int RenderSystem::frameWidth() const { return impl_->target.w; }
int RenderSystem::frameHeight() const { return impl_->target.h; }
bool RenderSystem::frameChanged() const { return impl_->changed; }

int RenderSystem::addOverlay(std::function<void(Painter&)> draw) {
    const int id = ++impl_->nextOverlayId;
    (impl_->drawingOverlays ? impl_->addedWhileDrawing : impl_->overlays).push_back({id, std::move(draw)});
    return id;
}

void RenderSystem::removeOverlay(int id) {
    for (auto* list : {&impl_->overlays, &impl_->addedWhileDrawing})
        for (auto& o : *list)
            if (o.id == id) o.removed = true;
    if (!impl_->drawingOverlays) {
        std::erase_if(impl_->overlays, [](const Impl::Overlay& o) { return o.removed; });
        std::erase_if(impl_->addedWhileDrawing, [](const Impl::Overlay& o) { return o.removed; });
    }
}

Camera* RenderSystem::mainCamera() const {
    return Engine::hasCurrent() ? Engine::current().scene().findObjectOfType<Camera>() : nullptr;
}

Vec2 RenderSystem::worldToScreen(Vec3 world) const { return viewOf(mainCamera()).toTarget(world.xy()); }

Vec3 RenderSystem::screenToWorld(Vec2 screen) const {
    const Vec2 w = viewOf(mainCamera()).toWorld(screen);
    return {w.x, w.y, 0};
}

TexturePtr RenderSystem::readPixels(RectInt rect) const {
    if (rect.w <= 0 || rect.h <= 0) return std::make_shared<Texture>(0, 0, Texture::Format::RGB24);
    auto tex = std::make_shared<Texture>(rect.w, rect.h, Texture::Format::RGB24);
    auto& out = tex->pixels();
    const uint8_t* f = reference().data();
    // Parts of the rectangle outside the frame stay black.
    for (int y = 0; y < rect.h; ++y) {
        const int fy = rect.y + y;
        if (fy < 0 || fy >= H) continue;
        const uint8_t* src = f + static_cast<size_t>(H - 1 - fy) * W * 4;
        uint8_t* dst = out.data() + static_cast<size_t>(rect.h - 1 - y) * rect.w * 3;
        const int x0 = std::max(0, -rect.x), x1 = std::min(rect.w, W - rect.x);
        for (int x = x0; x < x1; ++x) {
            const uint8_t* s = src + static_cast<size_t>(rect.x + x) * 4;
            dst[x * 3] = s[0];
            dst[x * 3 + 1] = s[1];
            dst[x * 3 + 2] = s[2];
        }
    }
    tex->touch();
    return tex;
}

Color RenderSystem::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= W || y >= H) return {0, 0, 0, 0};
    const uint8_t* s = reference().data() + (static_cast<size_t>(H - 1 - y) * W + x) * 4;
    return {s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, 1.0f};
}

bool RenderSystem::savePng(const std::string& path) const {
    std::string err;
    const TexturePtr shot = readPixels({0, 0, W, H});
    const std::vector<uint8_t> png = codec::encodePng(*shot, &err);
    if (png.empty()) {
        logError("Could not save the screenshot to '" + path + "': " + err);
        return false;
    }
    if (!codec::writeFile(path, png)) {
        logError("Could not save the screenshot to '" + path + "': the file cannot be written");
        return false;
    }
    return true;
}

const std::vector<uint8_t>& RenderSystem::frameRGBA() const { return impl_->buffer(); }

const std::vector<uint8_t>& RenderSystem::reference() const {
    if (impl_->scale == 1 || !Engine::hasCurrent()) return impl_->buffer();
    return impl_->referenceFrame(Engine::current());
}

void RenderSystem::registerRenderer(Renderer* r) {
    if (!r || r->system_ == this) return;
    if (r->system_) r->system_->unregisterRenderer(r);
    r->system_ = this;
    impl_->registry.push_back(r);
}

void RenderSystem::unregisterRenderer(Renderer* r) {
    if (!r || r->system_ != this) return;
    r->system_ = nullptr;
    auto& reg = impl_->registry;
    if (auto it = std::find(reg.begin(), reg.end(), r); it != reg.end()) {
        *it = reg.back();
        reg.pop_back();
    }
}

}  // namespace engine
