"""The look check content (tests/data/look) for the window's screenshot test
(LookShots_test.cpp): every dressed model on its own in front of a camera,
with the screen point where each must show, a mission car to be wrecked with
the points inside its body, and the point where the gun selection shows its
gun. The scene generator (tools/content/make_game_scenes.py) writes it from
the templates it makes, with the rest of the content."""
import copy
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "content"))
from dress import STAGE_CAMERA, STAGE_SKY, comp, is_look  # noqa: E402

# What the check scene shows, left to right and row by row: a template (or a
# part of one, found by name), its scale, the height of its origin, a point
# (from the lifted origin, in the model's own frame) that only its look covers,
# and its heading.
CHECK_ITEMS = [
    ("Robot", "PlayerRig_QEN", "RobotBody", 1.0, 0.0, (0, 1.5, 0), 200),
    ("Shark", "PlayerRig_ZYR", "SharkBody", 0.9, 0.8, (0, 0, 0), 240),
    ("Airplane", "PlayerRig_ZYR", "AirplaneBody", 0.6, 1.0, (0, 0, 0), 200),
    ("Soldier", "QEN_Soldier", None, 1.0, 0.0, (0, 1.25, 0), 200),
    ("Civilian", "ZYR_Civilian", None, 1.0, 0.0, (0, 1.25, 0), 200),
    ("Dragon", "QEN_Dragon", None, 0.45, 1.4, (2.6, 0.6, 0), 200),
    ("EnemyShark", "QEN_Shark", None, 0.9, 0.8, (0, 0, 1.0), 240),
    ("MissionCar", "QEN_MissionCar", None, 0.6, 0.0, (0, 0.55, -1.5), 240),
    ("TrafficCar", "QEN_TrafficCar", None, 0.6, 0.0, (0, 0.55, -1.5), 240),
    ("Barrels", "QEN_BarrelGroup", None, 0.9, 0.0, (0, 0.6, 0), 200),
    ("Missile", "QEN_Missile", None, 3.0, 0.6, (0, 0, 0.62), 90),
    ("Building", "Building", None, 2.5, 0.0, (0, 0.8, 0), 200),
    ("Transformer", "PlayerRig_QEN", "Transformer", 0.5, 0.0, (0, 1.5, 0), 200),
]
CAMERA = {"position": [0, 4.0, -15.0], "pitch": 12.0, "fov": 60.0, "size": (1280, 720)}


def visual_copy(o, keep_root_transform=False):
    """Only what draws: transforms, meshes and particle looks."""
    out = {"name": o.get("name", "Object")}
    if keep_root_transform:
        for k in ("position", "rotation", "scale"):
            if k in o:
                out[k] = o[k]
    drawn = ("MeshRenderer", "ParticleSystem", "ParticleRenderer") if is_look(o) else ("MeshRenderer",)
    comps = [c for c in o.get("components", []) if c.get("type") in drawn]
    if comps:
        out["components"] = copy.deepcopy(comps)
    kids = [visual_copy(k, True) for k in o.get("children", [])
            if is_look(k) or k.get("active", True) or k.get("name", "").startswith("Gun0")]
    if kids:
        out["children"] = kids
    return out


def find(o, name):
    if o.get("name") == name:
        return o
    for k in o.get("children", []):
        r = find(k, name)
        if r:
            return r
    return None


def project(p, cam=None):
    """Screen point (from the top left) of world point p for a camera
    (CAMERA unless given) at a pitch, looking along +z."""
    cam = cam or CAMERA
    cx, cy, cz = cam["position"]
    a = math.radians(cam["pitch"])
    rx, ry, rz = p[0] - cx, p[1] - cy, p[2] - cz
    z = ry * -math.sin(a) + rz * math.cos(a)
    y = ry * math.cos(a) + rz * math.sin(a)
    w, h = cam["size"]
    f = (h / 2.0) / math.tan(math.radians(cam["fov"] / 2.0))
    return [round(w / 2.0 + rx / z * f), round(h / 2.0 - y / z * f)]


def placed(at, heading, p):
    """World point of p in the frame of an object at `at` turned by `heading`."""
    h = math.radians(heading)
    return (at[0] + p[0] * math.cos(h) + p[2] * math.sin(h), at[1] + p[1],
            at[2] - p[0] * math.sin(h) + p[2] * math.cos(h))


# The wreck check: a mission car as the level has it (its damage, its pieces
# and its look; the parts that need sounds, clips or templates left out) on a
# ground, wrecked by the test's script. Points inside its body, cabin and
# bonnet-end, in the car's frame (the body's centre 0.75 m up).
WRECK_AT, WRECK_HEADING = (0, 0, -3.0), 215
WRECK_POINTS = [("Lower", (0, 0.53, 1.0)), ("Rear", (0, 0.53, -1.5)), ("Cabin", (0, 1.05, -0.3))]


def wreck_scene(templates):
    car = copy.deepcopy(templates["QEN_MissionCar"]["object"])
    dropped = ("MinimapItem", "Animation", "AudioSource", "QEN_CarSound")

    def prune(o):
        o["components"] = [c for c in o.get("components", []) if c.get("type") not in dropped]
        o["children"] = [k for k in o.get("children", []) if k.get("name") not in ("ScorePopup", "Idle")]
        for k in o["children"]:
            prune(k)

    prune(car)
    body = find(car, "Body")
    f = comp(body, "CarDamage")["fields"]
    for k in ("ShowupText", "blast"):
        f.pop(k, None)
    f["forEnvironment"] = True
    return {"objects": [
        {"name": "Main Camera", "tag": "MainCamera", "position": CAMERA["position"],
         "rotation": [CAMERA["pitch"], 0, 0], "components": [{"type": "Camera", "fields": {
             "fieldOfView": CAMERA["fov"], "farClipPlane": 100, "clearFlags": 1,
             "backgroundColor": [1, 0, 1, 1]}}]},
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "fields": {"shadows": False}}]},
        {"name": "Sky", "components": [{"type": "AmbientLight", "fields": {"fog": False}}]},
        {"name": "Ground", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "fields": {"size": [40, 1, 40]}}]},
        {"name": "Wreck", "position": list(WRECK_AT), "rotation": [0, WRECK_HEADING, 0], "children": [car]},
    ]}




def files(templates, materials):
    """The look check's files, by their path under tests/data/look: the
    dressed templates by name and the content's materials."""
    objs = [
        {"name": "Main Camera", "tag": "MainCamera", "position": CAMERA["position"],
         "rotation": [CAMERA["pitch"], 0, 0], "components": [{"type": "Camera", "fields": {
             "fieldOfView": CAMERA["fov"], "farClipPlane": 100, "clearFlags": 1,
             "backgroundColor": [1, 0, 1, 1]}}]},
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "fields": {"shadows": False}}]},
        {"name": "Sky", "components": [{"type": "AmbientLight", "fields": {"fog": False}}]},
    ]
    points = []
    cols = 5
    for i, (label, tname, sub, scale, lift, (px, py, pz), heading) in enumerate(CHECK_ITEMS):
        src = templates[tname]["object"]
        if sub:
            src = find(src, sub)
        row, col = divmod(i, cols)
        x, z = (col - (cols - 1) / 2.0) * 4.2, row * 5.0 - 2.0
        body = visual_copy(src)
        body["position"] = [0, lift, 0]
        objs.append({"name": label, "position": [x, 0, z], "rotation": [0, heading, 0], "scale": [scale] * 3,
                     "children": [body]})
        h = math.radians(heading)
        wx = x + scale * (px * math.cos(h) + pz * math.sin(h))
        wz = z + scale * (-px * math.sin(h) + pz * math.cos(h))
        points.append({"name": label, "at": project((wx, (lift + py) * scale, wz))})
    wreck = [{"name": n, "at": project(placed(WRECK_AT, WRECK_HEADING, p))} for n, p in WRECK_POINTS]
    guns = {"at": project((0, 0, 0), STAGE_CAMERA), "sky": STAGE_SKY}
    return {
        "assets.json": {"Material": materials},
        "scenes/LookCheck.json": {"objects": objs},
        "scenes/LookWreck.json": wreck_scene(templates),
        "points.json": {"camera": CAMERA, "points": points, "wreck": wreck, "guns": guns},
        "build.json": {"scenes": ["LookCheck", "LookWreck"]},
    }
