/*
 * Imitates an ad network with UI objects in the engine's scene. DesktopAdSdk checks the unit id
 * and makes an interstitial or a banner, each of which builds its own object tree and puts a
 * TestAdView on the root to hold the load state. Loading uses no timer or callback: a request
 * stores the time at which the ad counts as arrived, and later questions compare that with the
 * engine's clock. The ad classes reach their objects through handles, so calls do nothing once the
 * objects are gone. The process-wide SDK slot and the id check are at the end.
 */
#include "engine/ads/DesktopAdSdk.h"

#include <cctype>
#include <limits>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIScreen.h"

namespace engine::ads {

// The state of one stand-in ad, on the root of its objects: what a phone's SDK keeps inside.
class TestAdView : public ComponentT<TestAdView> {
public:
    // When false, requestLoad() sets an arrival time of infinity, so loaded() stays false whatever
    // `fill` says.
    bool vetted = false;       // the ad unit id has the network's form
    bool fill = true;
    double loadSeconds = 1;
    Ref<GameObject> content;   // shown once the ad has arrived (the banner's ad)

    // Each request restarts the wait, even if an ad was ready. With loadSeconds 1, a request at
    // time 10 is ready at 11; a second one at 10.5 moves that to 11.5.
    void requestLoad() {
        readyAt_ = vetted && fill ? now() + loadSeconds : kNever;
        used_ = false;
    }
    // The small tolerance keeps a clock summed from many 1/60 s steps from missing the deadline by
    // a rounding error and arriving a step late. An infinite deadline is still never reached.
    bool loaded() const { return !used_ && now() + 1e-9 >= readyAt_; }
    void useUp() { used_ = true; }

    void update() override { sync(); }
    // An interstitial leaves `content` unset, so this does nothing for it. The banner toggles a
    // child and not the root, because update() has to keep running on the root while the ad is
    // awaited.
    void sync() {
        if (GameObject* c = content.tryGet()) c->setActive(loaded());
    }
    void remapRefs(const CloneMap& map) override { map.remap(content); }

private:
    static constexpr double kNever = std::numeric_limits<double>::infinity();
    // Unscaled time goes on while the time scale is 0, but stands still in the background, where
    // the engine simulates no steps.
    static double now() { return Engine::hasCurrent() ? Engine::current().time().unscaledTime : 0.0; }
    double readyAt_ = kNever;
    bool used_ = false;
};

namespace {

GameObject& uiChild(GameObject& parent, const char* name, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject& o = parent.scene().createObject(name, &parent);
    o.addComponent<RectTransform>().place(anchor, pos, size);
    return o;
}

// `plain` counts only when there is no art. A caller that wants the art tinted sets the colour on
// the returned image, as the close button does.
Image& picture(GameObject& o, const TexturePtr& art, Color plain, bool catchesPresses) {
    auto& img = o.addComponent<Image>();
    if (art) img.sprite = Sprite::whole(art);
    else img.color = plain;
    img.raycastTarget = catchesPresses;
    return img;
}

Text& caption(GameObject& parent, const char* name, const std::string& text, int size, Color color, Vec2 anchor,
              Vec2 pos, Vec2 box, TextAlign align = TextAlign::MiddleCenter) {
    auto& t = uiChild(parent, name, anchor, pos, box).addComponent<Text>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.bold = true;
    t.alignment = align;
    // Labels let presses through to the image or button behind them.
    t.raycastTarget = false;
    return t;
}

constexpr Color kInk{0.13f, 0.15f, 0.25f, 1};

// The yellow "Test Ad" badge every stand-in ad carries.
void badge(GameObject& parent, Vec2 anchor, Vec2 pos, Vec2 size, int fontSize) {
    GameObject& b = uiChild(parent, "TestAdBadge", anchor, pos, size);
    picture(b, nullptr, Color(1.0f, 0.80f, 0.20f, 1), false);
    caption(b, "Label", "Test Ad", fontSize, kInk, {0.5f, 0.5f}, {0, 0}, size);
}

// The root of an ad's objects: a canvas of its own, kept across scene loads.
GameObject& adRoot(const char* name, int order) {
    // Engine::current() throws without an engine, so the ad constructors test hasCurrent() before
    // they build anything.
    Scene& scene = Engine::current().scene();
    GameObject& root = scene.createObject(name);
    root.addComponent<Canvas>().sortingOrder = order;
    scene.dontDestroyOnLoad(root);
    return root;
}

// The parts both kinds share: the state and the ad's objects, removed with the ad.
class StandInAd {
protected:
    // A null root means there is no engine: both handles stay unset, and loading, showing and
    // hiding do nothing.
    StandInAd(GameObject* root, bool vetted, const DesktopAdSdk::Setup& setup) : root_(root) {
        if (!root) return;
        auto& v = root->addComponent<TestAdView>();
        v.vetted = vetted;
        v.fill = setup.fill;
        v.loadSeconds = setup.loadSeconds;
        view_ = &v;
    }
    // The scene owns the objects and may have gone first, hence the check through the handle.
    ~StandInAd() {
        if (GameObject* r = root_.tryGet()) r->scene().destroy(*r);
    }
    StandInAd(const StandInAd&) = delete;
    StandInAd& operator=(const StandInAd&) = delete;

    Ref<GameObject> root_;
    Ref<TestAdView> view_;
};

class DesktopInterstitial final : public InterstitialAd, StandInAd {
public:
    // build() is static because it runs while the base's arguments are evaluated, before any part
    // of this object exists.
    DesktopInterstitial(bool vetted, const DesktopAdSdk::Setup& setup)
        : StandInAd(Engine::hasCurrent() ? &build(setup) : nullptr, vetted, setup) {}

    void loadAd(const AdRequest&) override {
        if (TestAdView* v = view_.tryGet()) v->requestLoad();
    }
    bool isLoaded() const override {
        const TestAdView* v = view_.tryGet();
        return v && v->loaded();
    }
    void show() override {
        TestAdView* v = view_.tryGet();
        if (!v || !v->loaded()) return;
        // The ad is used up when shown, not when closed, so isLoaded() is false at once and a new
        // request may be made while it is still on screen.
        v->useUp();
        // The view sits on the root object, so a live view means that root_ can be dereferenced.
        root_->setActive(true);
    }

private:
    static GameObject& build(const DesktopAdSdk::Setup& setup) {
        GameObject& root = adRoot("AdInterstitial", DesktopAdSdk::kInterstitialOrder);
        // The backdrop covers the frame and takes every press, whatever lies under it.
        GameObject& back = root.scene().createObject("Backdrop", &root);
        back.addComponent<RectTransform>().stretch();
        picture(back, nullptr, Color(0.06f, 0.07f, 0.11f, 0.97f), true);
        GameObject& card = uiChild(root, "Ad", {0.5f, 0.5f}, {0, -40}, {960, 1600});
        picture(card, setup.interstitialArt, Color(0.85f, 0.88f, 0.95f, 1), true);
        badge(card, {0, 1}, {150, -70}, {220, 76}, 40);
        caption(card, "Title", "Test interstitial", 72, kInk, {0.5f, 0}, {0, 260},
                {900, 110});
        caption(card, "Note", "A full-screen test ad. Close it to go back to the game.", 40,
                Color(0.30f, 0.33f, 0.45f, 1), {0.5f, 0}, {0, 160}, {860, 110});
        // A round dark button with a white cross, as close buttons look in the game, ringed in
        // white to stand out from the dark backdrop.
        picture(uiChild(root, "AdCloseRim", {1, 1}, {-100, -100}, {146, 146}), setup.closeBacking, Color::white(), false)
            .color = Color::white();
        // Shares its centre with the rim; 146 against 130 leaves a white ring 8 wide on each side.
        GameObject& close = uiChild(root, "AdClose", {1, 1}, {-100, -100}, {130, 130});
        // The colour is set again because picture() skips it when there is art, and the backing
        // must be dark either way.
        picture(close, setup.closeBacking, kInk, true).color = kInk;
        GameObject& cross = uiChild(close, "Icon", {0.5f, 0.5f}, {0, 0}, {78, 78});
        picture(cross, setup.closeIcon, Color::white(), false).color = Color::white();
        auto& closeButton = close.addComponent<Button>();
        // The listeners hold a handle, not a reference to the root, so one that runs after the
        // root is gone does nothing.
        Ref<GameObject> me(&root);
        auto hide = [me] {
            if (GameObject* r = me.tryGet()) r->setActive(false);
        };
        closeButton.onClick.addListener(hide);
        // The keys land on its close button, and Back closes it before anything of the game.
        auto& screen = root.addComponent<UIScreen>();
        screen.firstFocus = Ref<Button>(&closeButton);
        screen.backOrder = DesktopAdSdk::kInterstitialOrder;
        screen.onBack.addListener(hide);
        // Closing only deactivates the tree, so the same objects serve the next load and show.
        root.setActive(false);
        return root;
    }
};

class DesktopBannerView final : public BannerView, StandInAd {
public:
    DesktopBannerView(bool vetted, const DesktopAdSdk::Setup& setup)
        : StandInAd(Engine::hasCurrent() ? &build(setup) : nullptr, vetted, setup) {
        // Depends on build() creating the ad before any other child of the root; another first
        // child would be toggled in its place.
        if (TestAdView* v = view_.tryGet()) v->content = Ref<GameObject>(root_->child(0));
    }

    void loadAd(const AdRequest&) override {
        if (TestAdView* v = view_.tryGet()) {
            v->requestLoad();
            // Applies the new state at once: the previous ad disappears, or with loadSeconds 0 the
            // new one appears, without waiting for an update that a hidden view does not get.
            v->sync();
        }
    }
    void show() override { setShown(true); }
    void hide() override { setShown(false); }

private:
    void setShown(bool on) {
        GameObject* r = root_.tryGet();
        if (!r) return;
        r->setActive(on);
        // The wait may have ended while the view was hidden and not updating, so the ad is brought
        // up to date as the view appears.
        if (TestAdView* v = view_.tryGet()) v->sync();
    }
    // The ad is the root's first child.
    static GameObject& build(const DesktopAdSdk::Setup& setup) {
        GameObject& root = adRoot("AdBannerTop", DesktopAdSdk::kBannerOrder);
        const float k = DesktopAdSdk::kUnitPixels;
        GameObject& ad = uiChild(root, "Ad", {0.5f, 1}, {0, 0}, {DesktopAdSdk::kBannerWidth * k, DesktopAdSdk::kBannerHeight * k});
        // Hangs the banner from its top edge; pivoted at its middle, 75 of its 150 pixels would
        // lie above the frame.
        ad.getComponent<RectTransform>()->pivot = {0.5f, 1};
        picture(ad, setup.bannerArt, Color(0.85f, 0.88f, 0.95f, 1), true);
        badge(ad, {0, 0.5f}, {100, 0}, {160, 60}, 32);
        caption(ad, "Title", "Test banner 320 x 50", 40, kInk, {0, 0.5f}, {480, 0},
                {560, 80}, TextAlign::MiddleLeft);
        // Two switches must both be on for the ad to be seen: the root follows show() and hide(),
        // the ad follows loaded().
        ad.setActive(false);
        root.setActive(false);
        return root;
    }
};

}  // namespace

DesktopAdSdk::DesktopAdSdk() : DesktopAdSdk(Setup{}) {}
DesktopAdSdk::DesktopAdSdk(Setup setup) : setup_(std::move(setup)) {}

bool DesktopAdSdk::vet(const std::string& id) {
    if (isAdUnitId(id)) return true;
    // insert() reports true only for an id new to the set. The set belongs to this SDK object, so
    // another instance logs the id again.
    if (reported_.insert(id).second)
        log("Ads: \"" + id + "\" is not an ad unit id (ca-app-pub-<16 digits>/<10 digits); no ad will load for it");
    return false;
}

// A malformed id still gives a usable object, one that never loads. The ad copies what it needs
// from setup_ and keeps no pointer to the SDK, so it can outlive it.
std::unique_ptr<InterstitialAd> DesktopAdSdk::createInterstitial(const std::string& adUnitId) {
    return std::make_unique<DesktopInterstitial>(vet(adUnitId), setup_);
}

std::unique_ptr<BannerView> DesktopAdSdk::createBannerView(const std::string& adUnitId, AdSize, AdPosition) {
    return std::make_unique<DesktopBannerView>(vet(adUnitId), setup_);
}

namespace {
// A local static is constructed on first use, so it is ready even for a call made during another
// file's static initialization.
std::unique_ptr<AdSdk>& installed() {
    static std::unique_ptr<AdSdk> s;
    return s;
}
}  // namespace

// The reference holds until the next setSdk(), which destroys the installed object. After
// setSdk(nullptr) the next call here makes a new default.
AdSdk& sdk() {
    auto& s = installed();
    if (!s) s = std::make_unique<DesktopAdSdk>();
    return *s;
}

void setSdk(std::unique_ptr<AdSdk> s) { installed() = std::move(s); }

bool isAdUnitId(std::string_view id) {
    constexpr std::string_view prefix = "ca-app-pub-";
    // The length must be 11 + 16 + 1 + 10 = 38. Checking it first keeps every index below in range
    // and puts the slash at index 27.
    if (id.size() != prefix.size() + 16 + 1 + 10 || id.substr(0, prefix.size()) != prefix) return false;
    for (size_t i = prefix.size(); i < id.size(); ++i) {
        const bool slash = i == prefix.size() + 16;
        // std::isdigit is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        const unsigned char c = static_cast<unsigned char>(id[i]);
        if (slash ? c != '/' : !std::isdigit(c)) return false;
    }
    return true;
}

}  // namespace engine::ads
