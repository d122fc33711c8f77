"""The look of the interface: where every element of every screen sits, its
colours and its font sizes, laid over the scenes make_game_scenes.py
describes. The scenes keep their objects, names and bindings; dress() only
adds layout fields to them and puts decoration (backgrounds, frames, button
captions, bar backings) beside them, so behaviour never depends on it.

Screens are laid out for a 1280 x 720 landscape phone and scale to any
window: each canvas turns that to the screen's orientation and is never
smaller than it, so a portrait phone shows a canvas at least 720 x 1280 and
every dialog fits 660 units across.
Elements hang on the screen's corners and edges (anchors), so the HUD and
the on-screen controls stay in the corners a thumb reaches."""
import copy

REFERENCE = [1280, 720]

# Colours per look: the app shell and each game.
THEMES = {
    "shell": {"bg": [0.07, 0.09, 0.14, 1], "band": [0.11, 0.14, 0.22, 1], "panel": [0.12, 0.15, 0.23, 0.97],
              "accent": [0.98, 0.74, 0.20, 1], "accent2": [0.30, 0.62, 0.95, 1], "ink": [0.08, 0.07, 0.05, 1]},
    "QEN_": {"bg": [0.11, 0.07, 0.05, 1], "band": [0.19, 0.11, 0.07, 1], "panel": [0.17, 0.11, 0.08, 0.96],
             "accent": [0.97, 0.53, 0.14, 1], "accent2": [0.86, 0.24, 0.16, 1], "ink": [0.10, 0.05, 0.02, 1]},
    "ZYR_": {"bg": [0.03, 0.08, 0.13, 1], "band": [0.05, 0.14, 0.22, 1], "panel": [0.06, 0.13, 0.21, 0.96],
             "accent": [0.16, 0.80, 0.88, 1], "accent2": [0.24, 0.46, 0.96, 1], "ink": [0.02, 0.08, 0.11, 1]},
}
WHITE = [1, 1, 1, 1]
SOFT = [0.86, 0.88, 0.92, 1]
GREY = [0.32, 0.36, 0.44, 1]
SHADE = [0, 0, 0, 0.62]
CLEAR = [0, 0, 0, 0]
GOLD = [1.0, 0.82, 0.25, 1]
GREEN = [0.30, 0.82, 0.40, 1]
RED = [0.90, 0.26, 0.22, 1]

# Text anchors as the Text component numbers them.
UPPER_LEFT, UPPER, MIDDLE_LEFT, MIDDLE, MIDDLE_RIGHT, LOWER = 0, 1, 3, 4, 5, 7


def darker(c, f=0.6):
    return [c[0] * f, c[1] * f, c[2] * f, c[3]]


def alpha(c, a):
    return [c[0], c[1], c[2], a]


# ---- building blocks ---------------------------------------------------

def rect(amin, amax=None, size=(0, 0), pos=(0, 0), pivot=(0.5, 0.5)):
    amax = amax or amin
    return {"anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "sizeDelta": list(size), "anchoredPosition": list(pos)}


def at(ax, ay, w, h, x=0, y=0, px=None, py=None):
    """A fixed-size element hung on a point of its parent, its pivot on the
    same side (a corner element keeps its margin to that corner)."""
    return rect((ax, ay), (ax, ay), (w, h), (x, y), (ax if px is None else px, ay if py is None else py))


def centre(w, h, x=0, y=0):
    return at(0.5, 0.5, w, h, x, y)


STRETCH = rect((0, 0), (1, 1))


def hstretch(ay, h, y=0, margin=0.0, py=0.5):
    return rect((margin, ay), (1 - margin, ay), (0, h), (0, y), (0.5, py))


def deco(name, layout, color, kind="Image", **text):
    """A drawn element that takes no taps."""
    comps = [{"type": "RectTransform", "fields": layout}]
    if kind == "Image":
        comps.append({"type": "Image", "fields": {"color": color, "raycastTarget": False}})
    else:
        f = {"text": text.get("text", ""), "fontSize": text.get("size", 28), "alignment": text.get("align", MIDDLE),
             "color": color, "raycastTarget": False}
        if text.get("bold"):
            f["fontStyle"] = 1
        comps.append({"type": "Text", "fields": f})
    return {"name": name, "components": comps}


def caption(value, size=30, color=WHITE, layout=None, align=MIDDLE, bold=True, name="Caption"):
    return deco(name, layout or STRETCH, color, "Text", text=value, size=size, align=align, bold=bold)


def frame(w, h, theme, title=None, title_color=None, y=0):
    """A dialog's card: a border, the card, and its heading."""
    out = [deco("Border", centre(w + 8, h + 8, 0, y), alpha(theme["accent"], 0.85)),
           deco("Frame", centre(w, h, 0, y), theme["panel"])]
    if title:
        out.append(caption(title, 40, title_color or theme["accent"], centre(w - 40, 60, 0, y + h / 2 - 50),
                           name="Heading"))
    return out


def backdrop(theme, title=None):
    """A screen's background with a band across its top."""
    out = [deco("Background", STRETCH, theme["bg"]),
           deco("Band", hstretch(1, 150, 0, py=1), theme["band"]),
           deco("BandEdge", hstretch(1, 6, -150, py=1), theme["accent"])]
    if title:
        out.append(caption(title, 64, theme["accent"], hstretch(1, 110, -20, 0.05, py=1), name="Heading"))
    return out


# ---- what a spec does to an object ------------------------------------

def component(obj, kind):
    for c in obj.get("components", []):
        if c["type"] == kind:
            return c
    return None


def fields(obj, kind):
    c = component(obj, kind)
    if c is None:
        return None
    return c.setdefault("fields", {})


def apply(obj, spec, theme):
    """Dresses one object: its rectangle, its graphic's look, its decoration."""
    if "rect" in spec:
        rt = fields(obj, "RectTransform")
        if rt is not None:
            rt.update(spec["rect"])
            obj.pop("position", None)  # the anchored position places it
    img = fields(obj, "Image")
    txt = fields(obj, "Text")
    if "color" in spec:
        (img if img is not None else txt)["color"] = spec["color"]
    if img is not None:
        if "fill" in spec:
            img["fillMethod"] = spec["fill"]
            img["fillOrigin"] = 0
        if "sprite" in spec:
            img["sprite"] = {"asset": spec["sprite"]}
        if "taps" in spec:
            img["raycastTarget"] = spec["taps"]
        if "hit_alpha" in spec:
            img["hitAlphaThreshold"] = spec["hit_alpha"]
    if txt is not None:
        txt["fontSize"] = spec.get("size", 28)
        txt["alignment"] = spec.get("align", MIDDLE)
        if spec.get("bold"):
            txt["fontStyle"] = 1
        txt.setdefault("color", spec.get("color", WHITE))
        txt["raycastTarget"] = False
    kids = obj.setdefault("children", [])
    # Decoration under the element's own children (drawn first) and over them.
    under = [copy.deepcopy(d) for d in spec.get("under", [])]
    over = [copy.deepcopy(d) for d in spec.get("over", [])]
    obj["children"] = under + kids + over
    if not obj["children"]:
        del obj["children"]
    s = fields(obj, "Slider")
    if s is not None and spec.get("slider"):
        s["fillRect"] = {"ref": spec["slider"]}


def button_look(value, theme, color=None, size=30, ink=None):
    """A raised button: its face in `color`, a darker lip along its bottom
    and its caption."""
    color = color or theme["accent"]
    bright = color[0] + color[1] + color[2] > 1.5
    ink = ink or (theme["ink"] if bright else WHITE)
    return {"color": color, "over": [
        deco("Lip", hstretch(0, 8, 0, py=0), darker(color, 0.55)),
        deco("Shine", hstretch(1, 4, 0, py=1), [min(1, c * 1.25 + 0.08) for c in color[:3]] + [color[3]]),
        caption(value, size, ink)]}


def press(value, theme, layout, **kw):
    d = button_look(value, theme, **kw)
    d["rect"] = layout
    return d


def bar_back(name, layout, color=(0, 0, 0, 0.55)):
    return deco(name + "Back", layout, list(color))


def slider_parts(ident, theme, fill_color=None):
    """A slider's backing and the fill it stretches up to its value."""
    return [deco("Background", STRETCH, [0, 0, 0, 0.55]),
            dict(deco("Fill", STRETCH, fill_color or theme["accent"]), id=ident)]


# ---- the dressing pass ------------------------------------------------

def find(objects, path):
    parts = path.split("/")
    level = objects
    obj = None
    for name in parts:
        obj = next((o for o in level if o.get("name") == name), None)
        if obj is None:
            return None
        level = obj.get("children", [])
    return obj


def dress_canvases(objects):
    for o in objects:
        c = fields(o, "Canvas")
        if c is not None:
            c.setdefault("referenceResolution", REFERENCE)
            c.setdefault("matchWidthOrHeight", 0.5)
            # Turned on a portrait phone, and never smaller than 1280 x 720
            # (or 720 x 1280): a tall or wide phone gets room, not a squeeze.
            c.setdefault("expandTurned", True)


def dress(scene_name, data):
    """Lays the look of a scene over its description (returned changed)."""
    prefix = scene_name[:4] if scene_name[:4] in THEMES else "shell"
    kind = scene_name[4:] if prefix != "shell" else scene_name
    layout = LAYOUTS.get(kind)
    if layout is None:
        return data
    theme = THEMES[prefix]
    objects = data["objects"]
    specs, roots = layout(theme, prefix, objects)
    # Specs of one path add up: their decoration in the order given.
    merged = {}
    for path, spec in specs:
        m = merged.setdefault(path, {})
        for key, value in spec.items():
            m[key] = m.get(key, []) + value if key in ("under", "over") else value
    for path, spec in merged.items():
        obj = find(objects, path)
        if obj is not None:
            apply(obj, spec, theme)
    data["objects"] = roots + objects
    dress_canvases(data["objects"])
    return data


def backdrop_canvas(theme, title=None, order=-2):
    """A canvas of its own behind a screen's canvas, for its background."""
    return {"name": "Backdrop", "components": [
        {"type": "RectTransform"}, {"type": "Canvas", "fields": {"sortingOrder": order}}],
        "children": backdrop(theme, title)}


def dialog(theme, w, h, title=None, title_color=None):
    """A panel that shades the screen behind a card."""
    return {"rect": STRETCH, "color": SHADE, "under": frame(w, h, theme, title, title_color)}


def clear(layout=STRETCH):
    return {"rect": layout, "color": CLEAR, "taps": False}


# ---- the screens --------------------------------------------------------

def consent(t, p, objects):
    consent_obj = find(objects, "Consent")
    if consent_obj is not None and component(consent_obj, "Canvas") is None:
        # Its dialog is an interface: it needs a canvas to be drawn.
        consent_obj["components"] = [{"type": "RectTransform"}, {"type": "Canvas"}] + consent_obj["components"]
    return [
        ("Consent/Dialog", dict(dialog(t, 660, 470, "Before you play"), under=backdrop(t) + frame(660, 470, t, "Before you play"))),
        ("Consent/Dialog/Message", {"rect": centre(600, 150, 0, 55), "size": 28, "color": SOFT}),
        ("Consent/Dialog/Privacy", press("Privacy policy", t, centre(280, 56, -150, -60), color=GREY, size=24)),
        ("Consent/Dialog/Terms", press("Terms of use", t, centre(280, 56, 150, -60), color=GREY, size=24)),
        ("Consent/Dialog/Decline", press("Decline", t, centre(280, 80, -150, -165), color=GREY)),
        ("Consent/Dialog/Accept", press("Accept", t, centre(280, 80, 150, -165), color=GREEN)),
    ], []


def loader(t, p, objects):
    return [
        ("Canvas/Title", {"rect": hstretch(1, 110, -20, 0.05, py=1), "size": 72, "bold": True, "color": t["accent"]}),
        ("Canvas/Disclaimer", {"rect": hstretch(0, 40, 24, 0.05, py=0), "size": 22, "color": alpha(SOFT, 0.7)}),
        ("Canvas/Instruction", {"rect": hstretch(0.5, 120, -40, 0.08), "size": 32, "color": WHITE}),
        ("Canvas/LoadingBar", {"rect": hstretch(0.5, 30, -150, 0.12), "color": t["accent"], "fill": 0}),
        ("Canvas/DownloadProgress", {"rect": hstretch(0.5, 16, -195, 0.12), "slider": "loaderDownloadFill",
                                     "under": slider_parts("loaderDownloadFill", t, t["accent2"])}),
        ("Canvas/DownloadingPanel", clear(hstretch(0.5, 50, -250, 0.1))),
        ("Canvas/DownloadingPanel/Status", {"rect": STRETCH, "size": 26, "color": SOFT}),
        ("Canvas/InternetCheckPanel", dialog(t, 520, 220, "No connection", RED)),
        ("Canvas/InternetCheckPanel/Message", {"rect": centre(460, 80, 0, -30), "size": 28}),
    ], [backdrop_canvas(t)] + [loader_bar_back(t)]


def loader_bar_back(t):
    # The bar's empty track sits on the backdrop, under the canvas.
    return {"name": "BarTrack", "components": [
        {"type": "RectTransform"}, {"type": "Canvas", "fields": {"sortingOrder": -1}}],
        "children": [deco("Track", hstretch(0.5, 38, -150, 0.115), [0, 0, 0, 0.6]),
                     deco("Glow", hstretch(0.5, 4, -171, 0.12), alpha(t["accent"], 0.5))]}


def launch_card(title, line, t, color, x):
    # The face (a sprite the launch button swaps while its game downloads)
    # carries the card's picture; the title and caption lie over it.
    return {"rect": centre(320, 330, x, 20), "color": WHITE, "over": [
        deco("Lip", hstretch(0, 12, 0, py=0), darker(color, 0.5)),
        caption(title, 40, WHITE, rect((0.06, 0.19), (0.94, 0.35)), name="Title"),
        caption(line, 22, t["ink"], rect((0, 0.04), (1, 0.18)), name="Caption")]}


def app_menu(t, p, objects):
    qen, zyr = THEMES["QEN_"]["accent"], THEMES["ZYR_"]["accent"]
    row = "Canvas/LibraryPanel/RowTemplate"
    return [
        ("Canvas/GameOne", dict(launch_card("Qenmara", "PLAY", t, qen, -180), sprite="GameOneFace")),
        ("Canvas/GameTwo", dict(launch_card("Zyrvane", "PLAY", t, zyr, 180), sprite="GameTwoDownloadFace")),
        ("Canvas/MoreGames", press("More games", t, at(0.5, 0, 200, 70, -220, 30, py=0), color=GREY, size=24)),
        ("Canvas/RateUs", press("Rate us", t, at(0.5, 0, 200, 70, 0, 30, py=0), color=GREY, size=24)),
        ("Canvas/Library", press("Library", t, at(0.5, 0, 200, 70, 220, 30, py=0), size=24)),
        ("Canvas/LoadingPanel", dialog(t, 600, 260, "Loading")),
        ("Canvas/LoadingPanel/LoadingBar", {"rect": centre(520, 28, 0, -20), "slider": "menuLoadFill",
                                            "under": slider_parts("menuLoadFill", t)}),
        ("Canvas/LoadingPanel/LoadingText", {"rect": centre(520, 40, 0, 30), "size": 26, "color": SOFT}),
        ("Canvas/LoadingPanel/Percentage", {"rect": centre(200, 44, 0, -70), "size": 32, "bold": True,
                                            "color": t["accent"]}),
        ("Canvas/LoadingPanel/Status", {"rect": centre(520, 36, 0, -104), "size": 22, "color": SOFT}),
        ("Canvas/InternetPanel", dialog(t, 520, 220, "No connection", RED)),
        ("Canvas/InternetPanel/Message", {"rect": centre(460, 80, 0, -30), "size": 28}),
        ("Canvas/LibraryPanel", dict(dialog(t, 660, 600, "Library"))),
        ("Canvas/LibraryPanel/Rows", {"rect": centre(620, 380, 0, -10)}),
        ("Canvas/LibraryPanel/Scenes", {"rect": centre(620, 380, 0, -10)}),
        ("Canvas/LibraryPanel/ShowBundles", press("Content", t, centre(200, 56, -210, 200), size=24)),
        ("Canvas/LibraryPanel/ShowScenes", press("Scenes", t, centre(200, 56, 0, 200), color=t["accent2"], size=24)),
        ("Canvas/LibraryPanel/Close", press("Close", t, centre(160, 56, 220, -245), color=GREY, size=24)),
        (row, {"rect": at(0.5, 1, 620, 84, 0, 0, py=1), "color": [0.85, 0.85, 0.85, 1]}),
        (row + "/Name", {"rect": at(0, 0.5, 280, 60, 20, 0), "size": 26, "align": MIDDLE_LEFT, "color": t["ink"]}),
        (row + "/Progress", {"rect": at(0, 0.5, 160, 16, 310, 0), "slider": "rowFill",
                             "under": slider_parts("rowFill", t, t["accent2"])}),
        (row + "/Download", press("Get", t, at(1, 0.5, 110, 60, -12, 0), color=t["accent2"], size=24)),
        ("Canvas/LibraryPanel/SceneTemplate", dict(press("", t, at(0.5, 1, 620, 70, 0, 0, py=1), color=GREY))),
        ("Canvas/LibraryPanel/SceneTemplate/Label", {"rect": STRETCH, "size": 26}),
    ], [backdrop_canvas(t, "Twinform")]


def main_menu(t, p, objects):
    return [
        ("Canvas/Title", {"rect": hstretch(1, 130, -10, 0.05, py=1), "size": 92, "bold": True, "color": t["accent"]}),
        ("Canvas/PlayButton", press("PLAY", t, centre(400, 110, 0, 40), size=48)),
        ("Canvas/GunsButton", press("GUNS", t, centre(400, 84, 0, -90), color=t["accent2"], ink=WHITE, size=34)),
        ("Canvas/MoreGames", press("More games", t, at(0, 0, 240, 70, 30, 30), color=GREY, size=24)),
        ("Canvas/RateUs", press("Rate us", t, at(1, 0, 240, 70, -30, 30), color=GREY, size=24)),
        ("Canvas/LoadingDialog", dict(dialog(t, 600, 220, "Loading"),
                                      under=frame(600, 220, t, "Loading") + [
                                          deco("Track", centre(528, 38, 0, -30), [0, 0, 0, 0.6])])),
        ("Canvas/LoadingDialog/LoadingBar", {"rect": centre(520, 30, 0, -30), "fill": 0, "color": t["accent"]}),
    ], [backdrop_canvas(t)]


GUN_NAMES = ["Repeater", "Storm rifle", "Heavy cannon"]


def gun_name_card(n, t):
    """The name over a gun's model, under the screen's band: a canvas of its
    own under the gun, shown while the screen has that gun active (the model
    is the dressing's)."""
    return {"name": "NameCard", "components": [
        {"type": "RectTransform"}, {"type": "Canvas", "fields": {
            "sortingOrder": -1, "referenceResolution": REFERENCE, "matchWidthOrHeight": 0.5,
            "expandTurned": True}}], "children": [
        caption(GUN_NAMES[n], 36, WHITE, at(0.5, 1, 500, 50, 0, -185, py=0.5), name="Name"),
        deco("Underline", at(0.5, 1, 220, 4, 0, -216, py=0.5), t["accent"])]}


def gun_selection(t, p, objects):
    specs = [
        ("Canvas/Left", press("<", t, centre(100, 150, -310, 30), size=60)),
        ("Canvas/Right", press(">", t, centre(100, 150, 310, 30), size=60)),
        ("Canvas/Price", {"rect": centre(500, 50, 0, -150), "size": 34, "bold": True, "color": GOLD}),
        ("Canvas/Buy", press("BUY", t, centre(280, 84, -160, -240), color=GOLD, size=34)),
        ("Canvas/Select", press("SELECT", t, centre(280, 84, 160, -240), size=34)),
        ("Canvas/Back", press("BACK", t, at(0, 1, 170, 70, 30, -40), color=GREY, size=26)),
        ("Canvas/LoadingDialog", dialog(t, 520, 200)),
        ("Canvas/LoadingDialog/Label", {"rect": centre(460, 80), "size": 40, "bold": True, "color": t["accent"]}),
    ]
    for n in range(3):
        g = find(objects, "Guns/Gun%d" % (n + 1))
        if g is not None:
            g["children"] = [k for k in g.get("children", []) if k.get("name") != "NameCard"] + [gun_name_card(n, t)]
    # The guns are models in the scene: the backdrop leaves the middle of the
    # screen to the camera's sky (the background colour) and keeps the band.
    back = backdrop_canvas(t)
    back["children"] = [k for k in back["children"] if k["name"] != "Background"]
    # The heading clear of the back button, so it fits a portrait phone too.
    back["children"].append(caption("Choose your gun", 50, t["accent"],
                                    rect((0, 1), (1, 1), (-240, 110), (110, -20), (0.5, 1)), name="Heading"))
    return specs, [back]


def story(t, p, objects):
    return [
        ("Canvas/StoryText", {"rect": rect((0.1, 0.15), (0.9, 0.72)), "size": 40, "color": WHITE}),
    ], [backdrop_canvas(t, "Story")]


def intro(t, p, objects):
    return [
        ("Canvas/Title", {"rect": hstretch(0.5, 160, 20, 0.05), "size": 110, "bold": True, "color": t["accent"]}),
    ], [backdrop_canvas(t)]


HELP = {
    "QEN_": "Stick: walk   •   drag the screen: aim\nFIRE and MISSILE shoot\nKICK, PUNCH and STOMP up close\n"
            "PLANE takes to the air   •   II pauses",
    "ZYR_": "Stick: walk   •   drag the screen: aim\nFIRE and MISSILE shoot\nKICK, PUNCH and STOMP up close\n"
            "SHARK dives into the sea   •   II pauses",
}


def play(t, p, objects):
    c = "Canvas/"
    hud = c + "HUD/"
    small = dict(size=22)
    specs = [
        (c + "Controls", clear()),
        (c + "Controls/FireBullets", fire_button("FIRE", "IconFire", RED)),
        (c + "Controls/FireMissile", missile_button("MISSILE", "IconMissile", t["accent2"])),
        (c + "HUD", clear()),
        # The bars one under the other at the top left, each with its offer
        # beside it, the coins and the pause button at the top right: all of
        # it fits across a portrait phone's 720 units too.
        (hud + "HealthBar", {"rect": at(0, 1, 300, 26, 24, -26), "fill": 0, "color": GREEN,
                             "over": [caption("HEALTH", 18, WHITE, STRETCH)]}),
        (hud + "TimeBar", {"rect": at(0, 1, 300, 20, 24, -68), "fill": 0, "color": GOLD,
                           "over": [caption("TIME", 16, t["ink"], STRETCH)]}),
        (hud + "CoinsText", {"rect": at(1, 1, 160, 56, -120, -22), "size": 36, "bold": True, "color": GOLD,
                             "align": MIDDLE_RIGHT}),
        (hud + "PauseButton", press("II", t, at(1, 1, 84, 76, -24, -20), color=GREY, size=36)),
        (hud + "CoinsVideo", press("+ COINS", t, at(1, 1, 170, 56, -24, -112), color=t["accent2"], ink=WHITE, **small)),
        (hud + "MoreTime", press("+ TIME", t, at(0, 1, 96, 38, 334, -59), color=GOLD, **small)),
        (hud + "MoreHealth", press("+ HP", t, at(0, 1, 96, 38, 334, -14), color=GREEN, **small)),
        (hud + "UpgradeGun", press("GUN +", t, at(0, 1, 150, 60, 24, -108), **small)),
        (hud + "UpgradeHealth", press("HEALTH +", t, at(0, 1, 150, 60, 24, -180), **small)),
        (hud + "Notice", {"rect": centre(640, 64, 0, 180), "size": 34, "bold": True, "color": GOLD}),
    ]
    for i in range(3):
        specs.append((hud + "GunLevel%d" % i, {"rect": at(0, 1, 24, 24, 186 + 32 * i, -126), "color": t["accent"]}))
        specs.append((hud + "HealthLevel%d" % i, {"rect": at(0, 1, 24, 24, 186 + 32 * i, -198), "color": GREEN}))
    # The bars' empty tracks, under the bars.
    tracks = [deco("HealthTrack", at(0, 1, 308, 34, 20, -22), [0, 0, 0, 0.55]),
              deco("TimeTrack", at(0, 1, 308, 28, 20, -64), [0, 0, 0, 0.55])]
    hud_obj = find(objects, "Canvas/HUD")
    if hud_obj is not None:
        hud_obj["children"] = tracks + hud_obj.get("children", [])

    def two(a, b, y=-130, labels=("", ""), colors=(None, GREY)):
        return [(a, press(labels[0], t, centre(260, 80, -150, y), color=colors[0] or t["accent"])),
                (b, press(labels[1], t, centre(260, 80, 150, y), color=colors[1]))]

    md = c + "MissionDialog"
    specs += [
        (md, dialog(t, 660, 380, "Mission")),
        (md + "/MissionText", {"rect": centre(600, 150, 0, 20), "size": 30, "color": WHITE}),
        (md + "/Buttons", clear(centre(600, 90, 0, -130))),
        (md + "/Buttons/StartButton", press("START", t, centre(260, 80, -150, 0))),
        (md + "/Buttons/CloseButton", press("LATER", t, centre(260, 80, 150, 0), color=GREY)),
        (c + "LoadingDialog", {"rect": STRETCH, "color": alpha(t["bg"], 0.92)}),
        (c + "LoadingDialog/Label", {"rect": centre(600, 90), "size": 48, "bold": True, "color": t["accent"]}),
    ]
    pause_buttons = [("Resume", "RESUME", t["accent"]), ("Restart", "RESTART", GREY), ("MainMenu", "MAIN MENU", GREY),
                     ("FreeKill", "FREE PLAY", t["accent2"]), ("AppMenu", "ALL GAMES", GREY)]
    present = [b for b in pause_buttons if find(objects, c + "PauseDialog/" + b[0]) is not None]
    h = 130 + 84 * len(present)
    specs.append((c + "PauseDialog", dialog(t, 440, h, "Paused")))
    for i, (name, label, color) in enumerate(present):
        specs.append((c + "PauseDialog/" + name, press(label, t, centre(340, 70, 0, h / 2 - 130 - 84 * i), color=color)))
    specs += [(c + "LoseDialog", dialog(t, 620, 340, "Mission failed", RED)),
              (c + "LoseDialog", {"under": [caption("The clock ran out or the machine fell.", 28, SOFT,
                                                    centre(560, 60, 0, 30), bold=False, name="Reason")]})]
    specs += two(c + "LoseDialog/Restart", c + "LoseDialog/MainMenu", -90, ("RETRY", "MENU"))
    specs += [(c + "WinDialog", dialog(t, 620, 400, "Mission complete", GREEN)),
              (c + "WinDialog", {"under": [caption("Level value", 26, SOFT, centre(400, 40, 0, 70), bold=False,
                                                   name="RewardLabel")]}),
              (c + "WinDialog/LevelCash", {"rect": centre(400, 80, 0, 15), "size": 64, "bold": True, "color": GOLD})]
    specs += two(c + "WinDialog/NextLevel", c + "WinDialog/MainMenu", -120, ("NEXT", "MENU"), (GREEN, GREY))
    specs += [(c + "HelpDialog", dialog(t, 660, 420, "How to play")),
              (c + "HelpDialog", {"under": [caption(HELP.get(p, ""), 27, WHITE, centre(600, 220, 0, 20), bold=False,
                                                    name="HelpText")]}),
              (c + "HelpDialog/OK", press("OK", t, centre(220, 76, 0, -150))),
              (c + "StoryDialog", dialog(t, 660, 420, "Story")),
              (c + "StoryDialog/Story", {"rect": centre(600, 220, 0, 20), "size": 30}),
              (c + "StoryDialog/OK", press("OK", t, centre(220, 76, 0, -150)))]
    for name, what in (("MoreTimeDialog", "More time?"), ("MoreHealthDialog", "More health?")):
        specs += [(c + name, dialog(t, 620, 320, what)),
                  (c + name, {"under": [caption("Watch a short video for a bonus.", 28, SOFT, centre(560, 60, 0, 20),
                                                bold=False, name="Offer")]})]
        specs += two(c + name + "/Watch", c + name + "/No", -90, ("WATCH", "NO"), (GOLD, GREY))
    for name in ("NoCoin", "NotEnoughCash"):
        specs += [(c + name, dialog(t, 560, 260)),
                  (c + name + "/Message", {"rect": centre(500, 80, 0, 40), "size": 32, "bold": True, "color": GOLD}),
                  (c + name + "/Close", press("OK", t, centre(200, 70, 0, -70)))]
    return specs, []


LAYOUTS = {"Consent": consent, "Loader": loader, "AppMenu": app_menu, "MainMenu": main_menu,
           "GunSelection": gun_selection, "Story": story, "Intro": intro, "GamePlay": play, "FreeKillMode": play}


# ---- the player's on-screen controls -------------------------------------
# Round sprites drawn by tools/content/control_sprites.py, tinted by each
# game's colours; the round controls take taps on their disc only.

ROUND_HIT = 0.5  # the sprite's alpha a tap must land on


def sprite_deco(name, layout, color, sprite):
    d = deco(name, layout, color)
    d["components"][1]["fields"]["sprite"] = {"asset": sprite}
    return d


def knob_base(name, x, y):
    # The stick's ring, drawn under its knob (the knob moves, the ring stays).
    return [sprite_deco(name + "Ring", at(0, 0, 250, 250, x, y, 0.5, 0.5), [1, 1, 1, 0.7], "ControlRing")]


def stick_spec(name):
    return (name, {"rect": at(0, 0, 120, 120, 190, 190, 0.5, 0.5), "color": [1, 1, 1, 0.85],
                   "sprite": "ControlKnob", "hit_alpha": ROUND_HIT, "before": knob_base(name, 190, 190)})


def cross_hair(name, color=WHITE):
    ticks = [deco("Up", centre(4, 18, 0, 17), color), deco("Down", centre(4, 18, 0, -17), color),
             deco("Left", centre(18, 4, -17, 0), color), deco("Right", centre(18, 4, 17, 0), color),
             deco("Dot", centre(4, 4), color)]
    return (name, {"rect": centre(64, 64), "color": CLEAR, "taps": False, "over": ticks})


def round_button(label, color, layout, size=16, ink=WHITE, icon=None):
    """A round button: the disc in `color`, its icon over its caption (or
    the caption alone), both in `ink`."""
    w = layout["sizeDelta"][0]
    if icon:
        over = [sprite_deco("Icon", centre(w * 0.46, w * 0.46, 0, w * 0.1), ink, icon),
                caption(label, size, ink, centre(w * 0.86, size * 1.5, 0, -w * 0.26))]
    else:
        over = [caption(label, size, ink)]
    return {"rect": layout, "color": alpha(color, 0.9), "sprite": "ControlButton", "hit_alpha": ROUND_HIT,
            "over": over}


# Where the round controls sit: the fire button in the lower right corner,
# the others round it within the right thumb's reach and within 400 units of
# the right edge (a portrait phone's stick takes the left 320); the
# transformations under the upgrades at the top left.
FIRE_AT = at(1, 0, 170, 170, -36, 36)
MISSILE_AT = at(1, 0, 120, 120, -226, 36)
# The airplane's bombs over its fire button, beside the throttle (the
# level's own missile button stays where the missile is).
BOMB_AT = at(1, 0, 120, 120, -36, 206)
FORM_AT = at(0, 1, 100, 100, 24, -260)
SECOND_FORM_AT = at(0, 1, 100, 100, 140, -260)


def fire_button(label, icon, color):
    return round_button(label, color, FIRE_AT, 24, WHITE, icon)


def missile_button(label, icon, color):
    return round_button(label, color, MISSILE_AT, 16, WHITE, icon)


def throttle(name, t):
    # Over the missile button, clear of a portrait phone's stick and of the
    # airplane's bombs.
    return (name, {"rect": at(1, 0, 190, 44, -166, 226), "slider": name[0].lower() + name[1:] + "Fill",
                   "under": [dict(deco("Background", STRETCH, [0, 0, 0, 0.5]), components=[
                       {"type": "RectTransform", "fields": STRETCH},
                       {"type": "Image", "fields": {"color": [0, 0, 0, 0.5]}}]),
                       dict(deco("Fill", STRETCH, alpha(t["accent"], 0.85)), id=name[0].lower() + name[1:] + "Fill"),
                       caption("THROTTLE", 20, WHITE)]})


def dress_rig(prefix, data):
    """Lays out the player's controls canvas of a rig template (returned
    changed): the stick at the lower left, the attack buttons in reach of
    the right thumb, transformations under the upgrades at the top left (the
    minimap keeps the right side below the coins)."""
    t = THEMES[prefix]
    root = data["object"]
    controls = find(root.get("children", []), "PlayerControls")
    if controls is None:
        return data
    shark = prefix == "ZYR_"
    form = "SHARK" if shark else "PLANE"
    red, blue, grey = RED, t["accent2"], GREY
    r, pl, air = "RobotControls/", "PlaneControls/", "AirplaneControls/"
    specs = [
        ("AimArea", clear() | {"taps": True}),
        ("RobotControls", {"rect": STRETCH}), ("PlaneControls", {"rect": STRETCH}),
        ("AirplaneControls", {"rect": STRETCH}),
        ("WaterImage", {"rect": STRETCH, "color": [0.05, 0.25, 0.45, 0.35], "taps": False}),
        stick_spec(r + "Joystick"), stick_spec(pl + "PlaneJoystick"), stick_spec(air + "AirJoystick"),
        (r + "FireButton", fire_button("FIRE", "IconFire", red)),
        (r + "MissileButton", missile_button("MISSILE", "IconMissile", blue)),
        (r + "PunchButton", round_button("PUNCH", t["accent"], at(1, 0, 110, 110, -41, 216), 16, t["ink"], "IconPunch")),
        (r + "KickButton", round_button("KICK", t["accent"], at(1, 0, 110, 110, -166, 206), 16, t["ink"], "IconKick")),
        (r + "StompButton", round_button("STOMP", t["accent"], at(1, 0, 110, 110, -291, 176), 16, t["ink"],
                                         "IconStomp")),
        (r + "FireModeButton", round_button("AIM", grey, at(1, 0, 90, 90, -301, 306), 14, WHITE, "IconAim")),
        (r + "PlaneButton", round_button(form, blue, FORM_AT, 15, WHITE, "IconShark" if shark else "IconPlane")),
        (r + "PlaneOnlyButton", round_button("PLANE", blue, SECOND_FORM_AT, 15, WHITE, "IconPlane")),
        (r + "TouchPanel", clear(rect((0.28, 0.3), (0.72, 0.85))) | {"taps": True}),
        cross_hair(r + "CrossHair"),
        throttle(pl + "Throttle", t), throttle(air + "AirThrottle", t),
        (pl + "PlaneFire", fire_button("FIRE", "IconFire", red)),
        (pl + "PlaneMissile", missile_button("MISSILE", "IconMissile", blue)),
        (pl + "RobotButton", round_button("ROBOT", blue, FORM_AT, 15, WHITE, "IconRobot")),
        (pl + "GroundButton", round_button("GROUND", grey, SECOND_FORM_AT, 14, WHITE, "IconGround")),
        cross_hair(pl + "PlaneCrossHair"),
        (air + "AirFire", fire_button("FIRE", "IconFire", red)),
        (air + "BombButton", round_button("BOMB", blue, BOMB_AT, 16, WHITE, "IconBomb")),
        (air + "PlaneToRobotButton", round_button("ROBOT", blue, FORM_AT, 15, WHITE, "IconRobot")),
        cross_hair(air + "AirCrossHair"),
    ]
    kids = controls.get("children", [])
    for path, spec in specs:
        obj = find(kids, path)
        if obj is None:
            continue
        before = spec.pop("before", None)
        apply(obj, spec, t)
        if before:
            parent = find(kids, path.rsplit("/", 1)[0]) if "/" in path else controls
            level = parent["children"]
            i = level.index(obj)
            parent["children"] = level[:i] + copy.deepcopy(before) + level[i:]
    dress_canvases([controls])
    return data
