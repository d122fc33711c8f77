"""The levels of both games: one template per kind of object (written to
assets/games/templates, the game's prefix filled in) and the level layouts
(tools/content/layouts/*.json), which place templates by name. A placed
template is written into the scene as a reference to the template with the
placement's name and pose and the fields it sets (the player it watches,
the loop it walks); the loader copies the template's tree. Buildings and
road pieces, each of its own size, are the level's own objects. A level
changes by editing its layout."""
import json
import math
import os

import dress

# The player, inside the placed player rig.
PLAYER = "rig/Player"

HERE = os.path.dirname(os.path.abspath(__file__))
LAYOUTS = os.path.join(HERE, "layouts")


def ref(i):
    return {"ref": i}


def tmpl(name):
    return {"template": name}


def box_shape(size, center=(0, 0, 0), trigger=False, enabled=True):
    f = {"size": list(size), "center": list(center)}
    if trigger:
        f["isTrigger"] = True
    if not enabled:
        f["enabled"] = False
    return {"type": "BoxCollider", "fields": f}


def body(kinematic=True, gravity=True, mass=1):
    return {"type": "Rigidbody", "fields": {"isKinematic": kinematic, "useGravity": gravity, "mass": mass}}


def look(primitive, material):
    """A mesh of the object's own. The bodies of soldiers, cars, dragons and
    the other kinds are drawn by their looks (tools/content/dress.py, laid
    on every template before it is written); a mesh here is only for what
    has no look."""
    return {"type": "MeshRenderer", "fields": {"primitive": primitive, "materials": [{"asset": material}]}}


def popup(ident, text):
    # The object the rules show and hide with a death; what the player sees
    # is the "+N" that the scene's ScorePopups pool raises where score is paid.
    return {"name": "ScorePopup", "id": ident, "active": False,
            "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": text}}]}


def rect(size=None):
    """A RectTransform: a fixed size about its centre, or (no size) stretched over its parent."""
    if size:
        return {"type": "RectTransform", "fields": {"sizeDelta": list(size)}}
    return {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}


def health_canvas(ident, bar, kind, full, height):
    """A world-space canvas floating `height` over the target, 1.2 units wide: FloatingBar turns it
    to the camera, keeps it readable at a phone's size and hides it at full health and at death."""
    if kind == "slider":
        bars = [{"name": "HealthBar", "id": bar, "components": [
            rect(), {"type": "Slider", "fields": {"minValue": 0, "maxValue": full, "value": full}}]}]
        reads = {"slider": ref(bar)}
    else:
        bars = [{"name": "HealthBack", "components": [rect(), {"type": "Image", "fields": {
                    "color": [0.05, 0.05, 0.05, 0.75]}}]},
                {"name": "HealthBar", "id": bar, "components": [rect(), {"type": "Image", "fields": {
                    "fillAmount": 1.0, "imageType": 3, "fillMethod": 0, "color": [0.9, 0.22, 0.12, 1]}}]}]
        reads = {"fill": ref(bar)}
    return {"name": "HealthCanvas", "id": ident, "position": [0, height, 0], "scale": [0.01, 0.01, 0.01],
            "components": [rect((120, 16)), {"type": "Canvas", "fields": {"renderMode": 2}},
                           {"type": "FloatingBar", "fields": reads}],
            "children": bars}


def hit_flash():
    return {"type": "HitFlash"}


# Materials, inline in assets.json.
MATERIALS = {
    "Asphalt": {"color": [0.18, 0.18, 0.2, 1]}, "Concrete": {"color": [0.62, 0.6, 0.56, 1]},
    "Glass": {"color": [0.45, 0.6, 0.7, 1]}, "CarPaint": {"color": [0.75, 0.12, 0.1, 1]},
    "TaxiPaint": {"color": [0.95, 0.78, 0.1, 1]}, "Tyre": {"color": [0.07, 0.07, 0.07, 1]}, "Wrecked": {"color": [0.12, 0.1, 0.09, 1]},
    "Soldier": {"color": [0.3, 0.36, 0.22, 1]}, "Dragon": {"color": [0.35, 0.55, 0.2, 1]},
    "Shark": {"color": [0.4, 0.45, 0.5, 1]}, "Civilian": {"color": [0.3, 0.4, 0.8, 1]},
    "Barrel": {"color": [0.8, 0.35, 0.05, 1]}, "Fire": {"color": [1.0, 0.5, 0.1, 1], "blend": "additive", "unlit": True},
    "Sea": {"color": [0.1, 0.3, 0.5, 0.6], "blend": "alpha"}, "Missile": {"color": [0.6, 0.6, 0.6, 1]},
}

# Clips of the legacy clip player, written as animation/<name>.json.
# A car's wreck: the hood bursts open and smoke rises out of the wreck (the
# body and its pieces are left to physics).
CLIPS = {
    "CarWreck": {"length": 1.5, "loop": False, "tracks": [
        {"path": "WreckSmoke", "property": "active", "keys": [[0, False], [0.05, True]]},
        {"path": "WreckSmoke", "property": "localScale", "keys": [[0.05, [0.3, 0.3, 0.3]], [1.5, [1.5, 1.5, 1.5]]]},
    ]},
}


def sound(clip, loop=False, play=True, near=5, far=150, volume=1):
    """A sound in the world: full volume up to `near`, fading out to `far`.
    Without a clip, the source plays the clips its object's component gives it."""
    f = {"playOnAwake": play, "spatialBlend": 1, "minDistance": near, "maxDistance": far}
    if clip:
        f["clip"] = {"asset": clip}
    if loop:
        # The world's loops go quiet while the game is held (paused, a panel).
        f["loop"] = True
        f["holdWithGame"] = True
    if volume != 1:
        f["volume"] = volume
    return {"type": "AudioSource", "fields": f}


def effect(name, color_life=0.6, rate=0, burst=True, clip="explosion", near=5):
    comps = [{"type": "ParticleSystem", "fields": {
        "looping": not burst, "duration": color_life, "rateOverTime": rate if rate else 40,
        "startLifetime": color_life, "startSpeed": 3, "coneAngle": 60, "maxParticles": 64}}]
    if clip:
        comps.append(sound(clip, loop=not burst, near=near))
    return {"name": name, "components": comps}


def templates(p):
    """Every template of game `p` (prefix), by name."""
    t = {}
    # Effects: the same in both games (no game component on them).
    t["Explosion"] = effect("Explosion", 1.0)
    t["Fire"] = effect("Fire", 1.2, rate=30, burst=False, clip="fire", near=3)
    t["HitEffect"] = effect("HitEffect", 0.2, clip="impact", near=3)
    # Where a missile strikes.
    t["Smoke"] = effect("Smoke", 1.5, clip="missile_hit")
    for name in ("Explosion", "Fire", "HitEffect", "Smoke"):
        dress.wear(t[name], dress.effect_look(t[name]))

    def projectile(name, comp, speed, life, radius, trigger, tag="Untagged"):
        o = {"name": name, "tag": tag, "components": [
            body(kinematic=False, gravity=False), {"type": "SphereCollider", "fields": {"radius": radius, "isTrigger": trigger}},
            {"type": p + comp, "fields": {"Lifetime": life, "Speed": speed, "damage": 10,
                                          **({"collisionEffect": tmpl("Smoke")} if comp == "MissileMover" else {})}}]}
        if comp == "MissileMover":
            # The rocket's roar goes with it, over the launch sound it leaves with.
            o["components"].append(sound("missile_flight", loop=True, near=3, far=80))
            o["children"] = [{"name": "Launch", "components": [sound("missile_launch", near=4, far=120)]}]
        return o

    t[p + "Missile"] = dress.wear(projectile("Missile", "MissileMover", 40, 5, 0.25, False), dress.missile(1.0))
    t[p + "BazookaMissile"] = dress.wear(projectile("BazookaMissile", "MissileMover", 25, 6, 0.3, False),
                                         dress.missile(1.4))
    t[p + "Bullet"] = dress.wear(projectile("Bullet", "MoverBullet", 30, 3, 0.12, True), dress.tracer())
    t[p + "Bullet"]["components"][-1]["fields"]["damage"] = 5

    t[p + "Soldier"] = {"name": "Soldier", "tag": "Enemy", "components": [
        {"type": "CapsuleCollider", "fields": {"radius": 0.45, "height": 1.8, "center": [0, 0.9, 0]}},
        body(), {"type": "Animator", "fields": {"controller": {"asset": "Soldier"}}},
        sound(None, play=False, near=4, far=150),
        {"type": "MinimapItem"}, hit_flash(),
        {"type": p + "EnemyShooter", "fields": {
            "bulletSpawnLocation": [ref("muzzle0"), ref("muzzle1")], "bullet": tmpl(p + "Bullet"),
            "mainCanvas": ref("canvas"), "blast": tmpl("Blast"), "ShowupText": ref("popup"),
            "fireRate": 1.2, "fireRateSound": 1.2, "maxRange": 400, "gunSound": {"asset": "soldier_gun"},
            "healthSlider": ref("bar")}}],
        "children": [
            {"name": "Muzzle0", "id": "muzzle0", "position": [0.25, 1.4, 0.75]},
            {"name": "Muzzle1", "id": "muzzle1", "position": [-0.25, 1.4, 0.75]},
            health_canvas("canvas", "bar", "slider", 150, 2.3), popup("popup", "+100")]}
    dress.wear(t[p + "Soldier"], dress.soldier())

    def car(name, scenery):
        # The pieces it falls apart into, where the car's look has its wheels
        # and its bonnet: each scaled to its own shape, so its mesh is the
        # piece (a wheel is a cylinder on its side, 0.62 across, 0.3 wide).
        pieces = []
        for i, (x, y, z) in enumerate([(0.82, -0.42, 1.3), (-0.82, -0.42, 1.3), (0.82, -0.42, -1.3),
                                       (-0.82, -0.42, -1.3)]):
            pieces.append({"name": "Wheel%d" % i, "id": "wheel%d" % i, "position": [x, y, z], "rotation": [0, 0, 90],
                           "scale": [0.62, 0.15, 0.62], "components": [
                               box_shape((1, 2, 1), enabled=False), body(), look("cylinder", "Tyre")]})
        pieces.append({"name": "Hood", "id": "hood", "position": [0, 0.13, 1.45], "scale": [1.6, 0.08, 1.0],
                       "components": [box_shape((1, 1, 1), enabled=False), body(), look("box", "CarPaint")]})
        pieces.append({"name": "WreckSmoke", "active": False, "position": [0, 0.8, 0], "components": [
            {"type": "ParticleSystem", "fields": {"rateOverTime": 20, "startLifetime": 1.5, "startSpeed": 2,
                                                  "maxParticles": 48}},
            sound("fire", loop=True, near=3, far=60, volume=0.6)]})
        dmg = {"health": 20, "blast": tmpl("Blast"), "forEnvironment": scenery,
               "carMesh": [ref("hood")], "destoryedMaterial": {"asset": "Wrecked"}}
        if not scenery:
            dmg["ShowupText"] = ref("popup")
        # The body is drawn by its look (tools/content/dress.py).
        shell = [box_shape((1.9, 1.4, 4.2)), body(), hit_flash(), {"type": p + "CarDamage", "fields": dmg},
                 {"type": "Animation", "fields": {"clip": {"asset": "CarWreck"}, "playAutomatically": False}}]
        if not scenery:
            # A mission car idles where it stands; its engine rises when it is thrown.
            shell += [{"type": "AudioSource", "fields": {"clip": {"asset": "engine"}, "loop": True, "spatialBlend": 1,
                                                         "maxDistance": 40, "holdWithGame": True}},
                      {"type": p + "CarSound", "fields": {"idleAudio": ref("idle"), "rb": ref("shell")}}]
            pieces = pieces + [{"name": "Idle", "id": "idle", "components": [
                {"type": "AudioSource", "fields": {"clip": {"asset": "idle"}, "loop": True, "spatialBlend": 1,
                                                   "maxDistance": 40, "holdWithGame": True}}]}]
        kids = [dress.wear({"name": "Body", "id": "shell", "tag": "car", "position": [0, 0.75, 0],
                            "components": shell, "children": pieces}, dress.car("CarPaint", axles=False))]
        if not scenery:
            kids.append(popup("popup", "+100"))
        return {"name": name, "components": [{"type": "MinimapItem"}] if not scenery else [], "children": kids}

    t[p + "MissionCar"] = car("MissionCar", False)
    t[p + "SceneryCar"] = car("ParkedCar", True)

    t[p + "TrafficCar"] = {"name": "TrafficCar", "tag": "TrafficCar", "components": [
        box_shape((1.9, 1.4, 4.2), (0, 0.75, 0)), body(),
        {"type": "TrafficCar", "fields": {"speed": 8}},
        # One engine loop a car, its pitch rising with the car's speed; the
        # traffic plays the loops of the nearest cars only, so it needs no
        # play on awake.
        {"type": "AudioSource", "fields": {"clip": {"asset": "engine"}, "loop": True, "playOnAwake": False,
                                           "spatialBlend": 1, "maxDistance": 40, "holdWithGame": True}},
        {"type": p + "CarSound", "fields": {"rb": ref("root")}}],
        "id": "root",
        "children": [
            {"name": "Shape", "id": "shape", "tag": "Traffic", "position": [0, 0.75, 0], "components": [
                box_shape((2.0, 1.0, 4.3)), {"type": p + "EnableExpolosion", "fields": {"Explosion": tmpl("Explosion")}}]}]}
    dress.wear(t[p + "TrafficCar"], dress.car("TaxiPaint", lift=0.75))

    barrels = []
    for i, (x, z) in enumerate([(0, 0), (0.7, 0.2), (-0.6, 0.4), (0.2, -0.7)]):
        barrels.append(dress.wear({"name": "Barrel%d" % i, "position": [x, 0.6, z], "components": [
            {"type": "CapsuleCollider", "fields": {"radius": 0.35, "height": 1.2, "center": [0, 0, 0]}},
            body()]}, dress.barrel()))
    barrels.append({"name": "InsideFire", "id": "fire", "active": False, "position": [0, 0.5, 0],
                    "components": [{"type": "ParticleSystem", "fields": {"rateOverTime": 30, "startLifetime": 1.2,
                                                                        "startSpeed": 2, "maxParticles": 64}},
                                   sound("fire", loop=True, near=4, far=80)]})
    t[p + "BarrelGroup"] = {"name": "BarrelGroup", "tag": "barrels", "components": [
        box_shape((2.2, 1.3, 2.2), (0, 0.65, 0)), body(), {"type": "MinimapItem"},
        {"type": p + "Barrels", "fields": {"InsideFire": ref("fire")}}], "children": barrels}

    t[p + "Dragon"] = {"name": "Dragon", "tag": "AIDragon", "components": [
        box_shape((3, 2, 5)), body(),
        {"type": "Animator", "fields": {"controller": {"asset": "Dragon"}}}, {"type": "MinimapItem"}, hit_flash(),
        {"type": p + "DragonAI", "fields": {"DragonFire": ref("fire")}},
        {"type": p + "DragonHealth", "fields": {"health": 100, "healthbar": ref("bar"), "ShowupText": ref("popup")}},
        {"type": p + "DragonWithBazooka", "fields": {"muzzle": [ref("muzzle0"), ref("muzzle1")],
                                                     "bazooka": tmpl(p + "BazookaMissile")}}],
        "children": [
            # The fire breath hurts the player, never a dragon.
            dress.wear({"name": "DragonFire", "id": "fire", "active": False, "position": [0, 0, 3.2], "components": [
                {"type": "ParticleSystem", "fields": {"simulationSpace": 1, "collision": True,
                                                      # every layer but the volumes' (2)
                                                      "collidesWith": -5,
                                                      "rateOverTime": 40, "startSpeed": 14, "startLifetime": 0.8,
                                                      "coneAngle": 8, "maxParticles": 64}},
                {"type": p + "BulletScript", "fields": {"damage": 5, "isDragon": True, "hitEffect": ref("hit")}},
                sound("dragon_fire", loop=True, near=6, far=150)]}, dress.dragon_fire()),
            {"name": "FireHit", "id": "hit", "components": [
                {"type": "ParticleSystem", "fields": {"playOnAwake": False, "looping": False, "duration": 0.2,
                                                      "startLifetime": 0.3, "maxParticles": 16}}]},
            # Clear of the dragon's own box by more than a missile's radius.
            {"name": "Muzzle0", "id": "muzzle0", "position": [2.2, -0.3, 2.0]},
            {"name": "Muzzle1", "id": "muzzle1", "position": [-2.2, -0.3, 2.0]},
            # Roars now and then while it flies.
            {"name": "Voice", "components": [sound("roar", loop=True, near=10, far=250)]},
            health_canvas("canvas", "bar", "image", 100, 2.6), popup("popup", "+100")]}
    dress.wear(t[p + "Dragon"], dress.dragon(t[p + "Dragon"]))

    # Moved by its transform: a kinematic body, so its waypoints report.
    t[p + "Shark"] = {"name": "EnemyShark", "tag": "EvilShark", "components": [
        box_shape((1.2, 1.0, 3.0)), body(),
        {"type": "Animator", "fields": {"controller": {"asset": "Shark"}}}, {"type": "MinimapItem"}, hit_flash(),
        {"type": p + "EnemyShark", "fields": {"AddText": ref("popup")}}],
        "children": [popup("popup", "+100")]}
    dress.wear(t[p + "Shark"], dress.shark("LookEvilSkin", "LookRedEye"))

    if p == "ZYR_":
        t[p + "Civilian"] = {"name": "Civilian", "tag": "civilian", "components": [
            {"type": "CapsuleCollider", "fields": {"radius": 0.35, "height": 1.7, "center": [0, 0.85, 0]}},
            body(), hit_flash(),
            {"type": "Animator", "fields": {"controller": {"asset": "Civilian"}}},
            sound(None, play=False, near=2, far=60),
            {"type": "NavMeshAgent", "fields": {"speed": 1.2, "radius": 0.35, "height": 1.7}},
            {"type": p + "CiviliansAI", "fields": {
                "leftFootStep": {"asset": "step"}, "rightFootStep": {"asset": "step"},
                "scream": {"asset": "scream"}, "death": {"asset": "fall"}}}]}
        dress.wear(t[p + "Civilian"], dress.civilian())

    t["Building"] = building({"name": "Building"})
    t["RoadPiece"] = road_piece({"name": "Road"})
    return t


def building(o):
    """A building: its box collider (a unit cube stretched by the object's
    scale) and its walls, windows and roof, laid out for its size."""
    o["components"] = [box_shape((1, 1, 1), (0, 0.5, 0))]
    return dress.wear(o, dress.building(o))


def road_piece(o):
    """A piece of road: an asphalt box stretched by the object's scale, with
    its lane lines and pavements."""
    o["components"] = [look("box", "Asphalt")]
    return dress.wear(o, dress.road(o))


def template_files(p):
    return {name: {"object": obj} for name, obj in templates(p).items()}


class Placer:
    """Places templates by reference: the scene names the template, and the
    loader (SceneBuilder) copies its tree at load, with the placement's own
    name, id, pose and the fields it sets ("set": {component type: fields})."""

    KEYS = ("id", "name", "tag", "active", "position", "rotation", "scale", "layer")

    def __init__(self, p):
        self.p = p
        self.t = templates(p)

    def place(self, entry):
        name = entry["template"].replace("{P}", self.p)
        if name not in self.t:
            raise SystemExit("layout places unknown template " + name)
        o = {"template": name}
        for key in self.KEYS:
            if key in entry:
                o[key] = entry[key]
        have = {c["type"]: c for c in self.t[name].get("components", [])}
        sets = {}
        for ctype, fields in entry.get("set", {}).items():
            ctype = ctype.replace("{P}", self.p)
            if ctype not in have:
                raise SystemExit("template %s has no component %s to set" % (name, ctype))
            sets[ctype] = dict(fields)
        # A soldier that may walk moves by its clips: the walking soldier's
        # controller (the same states, parameters and events as the soldier's).
        shooter = sets.get(self.p + "EnemyShooter", {})
        if shooter.get("isMoveable") and "Animator" in have:
            sets.setdefault("Animator", {})["controller"] = {"asset": "SoldierWalker"}
        if sets:
            o["set"] = sets
        return o


def waypoint_loop(name, tag, points, size=1.5):
    """A loop of trigger volumes on layer 2 (aiming rays pass through)."""
    return {"name": name, "id": name, "children": [
        {"name": "%s%d" % (tag, i), "tag": tag, "layer": 2, "position": list(pt),
         "components": [box_shape((size, 3, size), trigger=True)]} for i, pt in enumerate(points)]}


def road_pieces(points, width=8):
    pieces = []
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        dx, dz = b[0] - a[0], b[2] - a[2]
        length = math.hypot(dx, dz)
        yaw = math.degrees(math.atan2(dx, dz))
        pieces.append({"name": "Road%d" % i, "position": [(a[0] + b[0]) / 2, 0.01, (a[2] + b[2]) / 2],
                       "rotation": [0, round(yaw, 4), 0], "scale": [width, 0.02, length + width]})
    return pieces


def along(points, count):
    """`count` spots spread along a closed loop, each with the index of the point ahead."""
    lengths = []
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        lengths.append(math.hypot(b[0] - a[0], b[2] - a[2]))
    total = sum(lengths)
    spots = []
    for k in range(count):
        d = total * k / count
        i = 0
        while d > lengths[i]:
            d -= lengths[i]
            i += 1
        a, b = points[i], points[(i + 1) % len(points)]
        f = d / lengths[i]
        at = [a[0] + (b[0] - a[0]) * f, a[1], a[2] + (b[2] - a[2]) * f]
        yaw = math.degrees(math.atan2(b[0] - a[0], b[2] - a[2]))
        spots.append((at, round(yaw, 4), (i + 1) % len(points)))
    return spots


def load_layout(name):
    """A layout; "base" names a layout whose keys it takes unless it has its
    own, and "roadCars" sets how many cars drive each road."""
    with open(os.path.join(LAYOUTS, name + ".json"), encoding="utf-8") as f:
        lay = json.load(f)
    if "base" in lay:
        base = load_layout(lay.pop("base"))
        base.update(lay)
        lay = base
    for r in lay.get("roads", []):
        r["cars"] = lay.get("roadCars", {}).get(r["name"], r.get("cars", 0))
    return lay


def level(p, layout_name):
    """The level part of a play scene (everything but the director, the player
    and the interface), and its objective groups, from a layout."""
    lay = load_layout(layout_name)
    ex = Placer(p)
    objects = []
    # Roads and their traffic.
    roads, traffic = [], []
    for r in lay.get("roads", []):
        pts = [list(map(float, pt)) for pt in r["points"]]
        roads.append({"name": r["name"], "id": r["name"], "children": [
            {"name": "Point%d" % i, "position": pt} for i, pt in enumerate(pts)]})
        pieces = road_pieces(pts, r.get("width", 8))
        for piece in pieces:
            objects.append(road_piece(piece))
        for k, (at, yaw, nxt) in enumerate(along(pts, r.get("cars", 0))):
            speeds = r.get("speeds", [8])
            traffic.append(ex.place({"template": "{P}TrafficCar", "name": "TrafficCar%d" % len(traffic),
                                     "position": at, "rotation": [0, yaw, 0],
                                     "set": {"TrafficCar": {"route": ref(r["name"]), "startPoint": nxt,
                                                            "speed": speeds[k % len(speeds)],
                                                            "yieldTo": ref(PLAYER)}}}))
    if roads:
        objects.append({"name": "RoadNetwork", "children": roads})
    if traffic:
        objects.append({"name": "Traffic", "children": traffic})
    # Buildings with their collision shapes.
    buildings = []
    for i, b in enumerate(lay.get("buildings", [])):
        x, z, w, h, d = b
        buildings.append(building({"name": "Building%d" % i, "position": [x, 0, z], "scale": [w, h, d]}))
    if buildings:
        objects.append({"name": "City", "children": buildings})
    # Loops: waypoints of the hostile sharks, walk points of civilians.
    loops = [waypoint_loop(n, "waypoint", pts) for n, pts in lay.get("sharkLoops", {}).items()]
    loops += [waypoint_loop(n, "civilpoint", pts) for n, pts in lay.get("walkLoops", {}).items()]
    if loops:
        objects.append({"name": "Loops", "children": loops})
    if lay.get("sea"):
        s = lay["sea"]
        sea = {"name": "Sea", "tag": "seabound", "layer": 2, "position": s["position"],
               "components": [box_shape(s["size"], trigger=True)],
               "children": [{"name": "Waves", "position": [0, s["size"][1] / 2, 0],
                             "components": [sound("sea", loop=True, near=40, far=250)]}]}
        objects.append(dress.wear(sea, dress.sea(sea)))
    if lay.get("walkArea"):
        a = lay["walkArea"]
        obstacles = []
        for b in lay.get("buildings", []):
            x, z, w, h, d = b
            obstacles += [[x, h / 2, z], [w, h, d]]
        objects.append({"name": "Streets", "position": a["position"], "components": [
            {"type": "NavMeshSurface", "fields": {"size": a["size"], "obstacles": obstacles, "cellSize": 0.5,
                                                  "cellHeight": 0.2}}]})

    # Where score is paid, its "+N" rises (one pool for the level).
    objects.append({"name": "ScorePopups", "components": [{"type": "ScorePopups"}]})

    def places(entries):
        return [ex.place(e) for e in entries]

    for key, group in lay.get("groups", {}).items():
        objects.append({"name": key, "children": places(group)})
    missions = [{"name": m["name"], "id": m.get("id", m["name"]), "active": m.get("active", False),
                 "children": places(m["targets"])} for m in lay.get("missions", [])]
    return objects, missions, lay
