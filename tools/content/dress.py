#!/usr/bin/env python3
"""The looks of the games' objects: models built from primitive meshes,
effect particles and the scenes' sun and sky. Whoever defines an object
gives it its look there (`wear(o, soldier())` where levels.py defines the
soldier template, `wear(gun, gun(i))` in the player rig): the Look objects
go after the object's children, so children reached by index keep their
places. A Look object carries only visual components (MeshRenderer,
ParticleSystem with its ParticleRenderer, lights) and, once `finish` has run
over its tree, its object's layer. A placed template carries its look where
the template is defined, and a scene names the template; the loader copies
both. Two looks are laid on objects in place instead: the player's gun
emitters get their particles' look (`tracers`, `muzzle`), and a screen that
shows models (the gun selection) gets a camera and lights (`stage_look`)."""
import json
import math

import motion

PREFIXES = ("QEN_", "ZYR_")

# The looks' own materials, merged into assets.json beside the level's ones
# (Asphalt, Concrete, Glass, Soldier, ... are used as they are).
MATERIALS = {
    "LookGrass": {"color": [0.33, 0.5, 0.27, 1]},
    "LookSidewalk": {"color": [0.55, 0.54, 0.5, 1]},
    "LookLane": {"color": [0.95, 0.92, 0.75, 1], "unlit": True},
    "LookWall0": {"color": [0.72, 0.66, 0.56, 1]},
    "LookWall1": {"color": [0.52, 0.57, 0.62, 1]},
    "LookWall2": {"color": [0.66, 0.45, 0.36, 1]},
    "LookWindows": {"color": [0.16, 0.24, 0.33, 1], "emission": [0.05, 0.08, 0.12]},
    "LookRoof": {"color": [0.3, 0.29, 0.28, 1]},
    "LookWater": {"color": [0.12, 0.42, 0.62, 0.75], "blend": "alpha", "doubleSided": True},
    "LookDeepWater": {"color": [0.05, 0.22, 0.38, 0.45], "blend": "alpha"},
    "LookSkin": {"color": [0.87, 0.67, 0.52, 1]},
    "LookHair": {"color": [0.2, 0.13, 0.08, 1]},
    "LookCloth": {"color": [0.16, 0.17, 0.2, 1]},
    "LookHelmet": {"color": [0.24, 0.29, 0.17, 1]},
    "LookGunMetal": {"color": [0.13, 0.13, 0.15, 1]},
    "LookTyre": {"color": [0.07, 0.07, 0.07, 1]},
    "LookHeadlight": {"color": [1, 0.97, 0.8, 1], "unlit": True},
    "LookTaillight": {"color": [0.9, 0.08, 0.05, 1], "unlit": True},
    "LookChrome": {"color": [0.78, 0.8, 0.83, 1]},
    "LookBarrelBand": {"color": [0.95, 0.85, 0.1, 1]},
    "LookRobot_QEN": {"color": [0.3, 0.45, 0.7, 1]},
    "LookRobotTrim_QEN": {"color": [0.95, 0.55, 0.1, 1]},
    "LookRobot_ZYR": {"color": [0.72, 0.16, 0.14, 1]},
    "LookRobotTrim_ZYR": {"color": [0.85, 0.86, 0.9, 1]},
    "LookJoint": {"color": [0.2, 0.21, 0.24, 1]},
    "LookGlow": {"color": [0.3, 0.95, 1, 1], "unlit": True},
    "LookSharkSkin": {"color": [0.38, 0.5, 0.62, 1]},
    "LookEvilSkin": {"color": [0.3, 0.3, 0.33, 1]},
    "LookBelly": {"color": [0.92, 0.92, 0.88, 1]},
    "LookEye": {"color": [0.03, 0.03, 0.03, 1]},
    "LookRedEye": {"color": [1, 0.1, 0.05, 1], "unlit": True},
    "LookPlane": {"color": [0.88, 0.9, 0.92, 1]},
    "LookPlaneTrim": {"color": [0.15, 0.35, 0.75, 1]},
    "LookDragonBelly": {"color": [0.78, 0.7, 0.35, 1]},
    "LookDragonWing": {"color": [0.42, 0.18, 0.16, 1], "doubleSided": True},
    "LookHorn": {"color": [0.9, 0.86, 0.74, 1]},
    "LookDragonEye": {"color": [1, 0.85, 0.1, 1], "unlit": True},
    "LookFlame": {"color": [1, 0.55, 0.12, 0.85], "blend": "additive", "unlit": True},
    "LookFlameCore": {"color": [1, 0.9, 0.45, 0.9], "blend": "additive", "unlit": True},
    "LookSmoke": {"color": [0.35, 0.35, 0.36, 0.6], "blend": "alpha", "unlit": True},
    "LookSpark": {"color": [1, 0.85, 0.4, 1], "blend": "additive", "unlit": True},
    "LookTracer": {"color": [1, 0.9, 0.35, 1], "blend": "additive", "unlit": True},
    "LookMuzzle": {"color": [1, 0.85, 0.45, 1], "blend": "additive", "unlit": True},
    "LookEnergy": {"color": [0.35, 0.85, 1, 0.8], "blend": "additive", "unlit": True},
    "LookBeacon": {"color": [0.2, 1, 0.35, 0.55], "blend": "additive", "unlit": True},
    "LookMissile": {"color": [0.85, 0.86, 0.8, 1]},
    "LookGunBlue": {"color": [0.24, 0.36, 0.55, 1]},
    "LookGunOlive": {"color": [0.34, 0.4, 0.22, 1]},
    "LookGunRed": {"color": [0.62, 0.14, 0.1, 1]},
    "LookGunWood": {"color": [0.45, 0.27, 0.13, 1]},
    "LookGold": {"color": [0.95, 0.72, 0.2, 1]},
    "LookPedestal": {"color": [0.3, 0.32, 0.36, 1]},
    "LookWarhead": {"color": [0.8, 0.12, 0.08, 1]},
}


# ---------------------------------------------------------------- building blocks

def part(name, primitive, material, pos=(0, 0, 0), scale=(1, 1, 1), rot=None, shadows=True):
    o = {"name": "Look" + name, "position": [round(v, 4) for v in pos],
         "scale": [round(v, 4) for v in scale],
         "components": [{"type": "MeshRenderer", "fields": {
             "primitive": primitive, "materials": [{"asset": material}]}}]}
    if rot:
        o["rotation"] = list(rot)
    if not shadows:
        o["components"][0]["fields"]["castShadows"] = False
    return o


def group(name, children, pos=(0, 0, 0), rot=None, scale=None):
    o = {"name": "Look" + name, "position": list(pos), "children": children}
    if rot:
        o["rotation"] = list(rot)
    if scale:
        o["scale"] = list(scale)
    return o


def emitter(name, material, pos=(0, 0, 0), rot=None, **fields):
    """A particle look: an emitter of its own drawn in `material`."""
    f = {"playOnAwake": True, "looping": True, "maxParticles": 48}
    f.update(fields)
    o = {"name": "Look" + name, "position": list(pos), "components": [
        {"type": "ParticleSystem", "fields": f},
        {"type": "ParticleRenderer", "fields": {"material": {"asset": material}}}]}
    if rot:
        o["rotation"] = list(rot)
    return o


def along_z(length, width, height=None):
    """Scale and rotation that lay a cylinder or capsule along +z."""
    return (width, length / 2.0, height if height is not None else width), (90, 0, 0)


def comp_types(o):
    return [c.get("type", "") for c in o.get("components", [])]


def has(o, suffix):
    return any(t == suffix or t.endswith("_" + suffix) for t in comp_types(o))


def comp(o, suffix):
    for c in o.get("components", []):
        t = c.get("type", "")
        if t == suffix or t.endswith("_" + suffix):
            return c
    return None


# ---------------------------------------------------------------- models

def person(cloth, legs, head_top, arms_forward=False, gun=False):
    """A standing figure, feet at the origin, facing +z, about 1.8 m tall:
    few parts, as crowds draw them, on joints that its clips turn (hips,
    the upper body at the waist, neck and shoulders, or both arms at once
    round a rifle)."""
    helmet = head_top == "LookHelmet"
    upper = [
        part("Torso", "box", cloth, (0, 0.3, 0), (0.62, 0.68, 0.36)),
        group("Neck", [
            part("Head", "sphere", "LookSkin", (0, 0.1, 0.02), (0.34, 0.38, 0.34)),
            part("Helmet" if helmet else "Hair", "sphere", head_top, (0, 0.2, -0.01), (0.38, 0.22, 0.38)),
        ], pos=(0, 0.72, 0)),
    ]
    if arms_forward:
        arms = [part("Arms", "box", cloth, (0, -0.02, 0.25), (0.62, 0.16, 0.56))]
        if gun:
            arms.append(part("Rifle", "box", "LookGunMetal", (0, 0.02, 0.65), (0.1, 0.16, 1.2)))
        upper.append(group("Arms", arms, pos=(0, 0.5, 0.05)))
    else:
        for side, x in (("L", -0.39), ("R", 0.39)):
            upper.append(group("Shoulder" + side, [
                part("Arm" + side, "box", cloth, (0, -0.3, 0), (0.17, 0.62, 0.18))], pos=(x, 0.58, 0)))
    kids = [
        group("HipL", [part("LegL", "box", legs, (0, -0.45, 0), (0.23, 0.9, 0.26))], pos=(-0.13, 0.9, 0)),
        group("HipR", [part("LegR", "box", legs, (0, -0.45, 0), (0.23, 0.9, 0.26))], pos=(0.13, 0.9, 0)),
        group("Upper", upper, pos=(0, 0.9, 0)),
    ]
    return [group("Figure", kids)]


def soldier():
    return person("Soldier", "LookHelmet", "LookHelmet", arms_forward=True, gun=True)


def civilian():
    return person("Civilian", "LookCloth", "LookHair")


def shark(skin, eye):
    """A shark about 1.2 × 1 × 3 m around the origin, nose at +z; the tail
    and the side fins turn on joints of their own."""
    fins = [group("FinPivot" + side, [
        part("Fin" + side, "box", skin, (x * 0.37, 0, 0), (0.8, 0.06, 0.42), (0, 0, -22 * x))],
        pos=(x * 0.25, -0.22, 0.35)) for side, x in (("L", -1), ("R", 1))]
    tail = group("Tail", [
        part("TailStem", "sphere", skin, (0, 0, -0.18), (0.36, 0.42, 0.7)),
        group("TailFin", [
            part("TailUp", "box", skin, (0, 0.27, -0.14), (0.08, 0.85, 0.36), (35, 0, 0)),
            part("TailDown", "box", skin, (0, -0.25, -0.07), (0.08, 0.55, 0.3), (-40, 0, 0)),
        ], pos=(0, 0, -0.28)),
    ], pos=(0, 0.05, -1.2))
    return [group("Shark", [
        part("Body", "sphere", skin, (0, 0, 0), (1.05, 0.9, 3.0)),
        part("Belly", "sphere", "LookBelly", (0, -0.17, 0.1), (0.85, 0.6, 2.6)),
        part("Dorsal", "cone", skin, (0, 0.62, -0.15), (0.1, 0.8, 0.75), (-18, 0, 0)),
        tail, *fins,
        part("EyeL", "sphere", eye, (-0.33, 0.14, 1.12), (0.12, 0.12, 0.12)),
        part("EyeR", "sphere", eye, (0.33, 0.14, 1.12), (0.12, 0.12, 0.12)),
        part("Mouth", "box", "LookEye", (0, -0.2, 1.3), (0.45, 0.05, 0.2)),
    ])]


def airplane():
    """A jet about 5 m across the wings, nose at +z."""
    fs, fr = along_z(3.8, 0.8)
    ns, nr = along_z(0.8, 0.62)
    es, er = along_z(1.0, 0.34)
    return [group("Airplane", [
        part("Fuselage", "capsule", "LookPlane", (0, 0, 0), fs, fr),
        part("Nose", "cone", "LookPlaneTrim", (0, 0, 2.1), ns, nr),
        part("Cockpit", "sphere", "Glass", (0, 0.33, 0.75), (0.5, 0.4, 1.0)),
        part("Wing", "box", "LookPlane", (0, -0.05, 0.1), (5.2, 0.1, 1.1)),
        part("WingTipL", "box", "LookPlaneTrim", (-2.5, -0.05, 0.1), (0.3, 0.12, 1.12)),
        part("WingTipR", "box", "LookPlaneTrim", (2.5, -0.05, 0.1), (0.3, 0.12, 1.12)),
        part("Tailplane", "box", "LookPlane", (0, 0.05, -1.55), (1.9, 0.08, 0.55)),
        part("Fin", "box", "LookPlaneTrim", (0, 0.5, -1.55), (0.08, 0.9, 0.6), (-15, 0, 0)),
        part("EngineL", "cylinder", "LookJoint", (-1.25, -0.25, 0.2), es, er),
        part("EngineR", "cylinder", "LookJoint", (1.25, -0.25, 0.2), es, er),
        part("ExhaustL", "sphere", "LookEnergy", (-1.25, -0.25, -0.33), (0.28, 0.28, 0.12), shadows=False),
        part("ExhaustR", "sphere", "LookEnergy", (1.25, -0.25, -0.33), (0.28, 0.28, 0.12), shadows=False),
        # The engines' fans, turning in their intakes.
        *[group("Fan" + side, [
            part("Blade%sA" % side, "box", "LookChrome", (0, 0, 0), (0.3, 0.05, 0.02)),
            part("Blade%sB" % side, "box", "LookChrome", (0, 0, 0), (0.05, 0.3, 0.02)),
        ], pos=(x, -0.25, 0.71)) for side, x in (("L", -1.25), ("R", 1.25))],
    ])]


def robot_leg(side, x, main, trim):
    """A leg hanging from its hip joint: thigh, knee, shin, ankle and foot."""
    return group("Hip" + side, [
        part("Thigh" + side, "box", main, (0, -0.22, 0), (0.24, 0.46, 0.3)),
        group("Knee" + side, [
            part("KneeCap" + side, "sphere", "LookJoint", (0, 0, 0.03), (0.2, 0.2, 0.2)),
            part("Shin" + side, "box", trim, (0, -0.22, 0.02), (0.26, 0.46, 0.32)),
            group("Ankle" + side, [
                part("Foot" + side, "box", "LookJoint", (0, -0.04, 0.08), (0.28, 0.1, 0.44))], pos=(0, -0.43, 0)),
        ], pos=(0, -0.46, 0)),
    ], pos=(x, 0.98, 0))


def robot_legs(p):
    """Hips and two legs on joints, feet at the origin."""
    main, trim = "LookRobot_" + p[:3], "LookRobotTrim_" + p[:3]
    return [group("RobotLegs", [
        part("Hips", "box", "LookJoint", (0, 1.02, 0), (0.6, 0.26, 0.36)),
        robot_leg("L", -0.18, main, trim),
        robot_leg("R", 0.18, main, trim),
    ])]


def robot_torso(p):
    """Around the upper body's pivot, 1.2 m above the feet: the chest, the
    head on its neck joint and the left arm from its shoulder joint (the gun
    arm is the rig's own part, dressed by robot_arm)."""
    main, trim = "LookRobot_" + p[:3], "LookRobotTrim_" + p[:3]
    return [group("RobotTorso", [
        part("Chest", "box", main, (0, 0.32, 0), (0.78, 0.6, 0.44)),
        part("Plate", "box", trim, (0, 0.38, 0.22), (0.5, 0.26, 0.06)),
        part("Core", "sphere", "LookGlow", (0, 0.38, 0.25), (0.14, 0.14, 0.06), shadows=False),
        part("Neck", "box", "LookJoint", (0, 0.66, 0), (0.16, 0.1, 0.16)),
        group("HeadJoint", [
            part("Head", "box", main, (0, 0.14, 0), (0.32, 0.3, 0.32)),
            part("Visor", "box", "LookGlow", (0, 0.16, 0.16), (0.26, 0.08, 0.03), shadows=False),
            part("Antenna", "cylinder", "LookJoint", (0.1, 0.36, -0.05), (0.03, 0.1, 0.03)),
        ], pos=(0, 0.7, 0)),
        group("ShoulderL", [
            part("ShoulderPadL", "sphere", trim, (0, 0.06, 0), (0.3, 0.28, 0.3)),
            part("ArmL", "box", main, (-0.02, -0.16, 0), (0.18, 0.34, 0.2)),
            group("ElbowL", [
                part("ForearmL", "box", "LookJoint", (0, -0.13, 0), (0.16, 0.26, 0.18)),
                part("FistL", "box", main, (0, -0.32, 0.02), (0.2, 0.18, 0.22)),
            ], pos=(-0.02, -0.34, 0)),
        ], pos=(-0.5, 0.5, 0)),
    ])]


def robot_arm(p):
    """The gun arm from its shoulder joint, pointing along +z as it does
    when aiming (its clips turn it down to hang); the gun sits in its fist."""
    main, trim = "LookRobot_" + p[:3], "LookRobotTrim_" + p[:3]
    return [group("RobotArm", [
        part("Shoulder", "sphere", trim, (0, 0.06, 0), (0.3, 0.28, 0.3)),
        part("UpperArm", "box", main, (0, 0, 0.17), (0.18, 0.2, 0.34)),
        part("Forearm", "box", "LookJoint", (0, 0, 0.47), (0.16, 0.17, 0.28)),
        part("Fist", "box", main, (0, 0, 0.66), (0.2, 0.22, 0.18)),
    ])]


def robot_model(p, arm_pivot):
    """The whole robot as one look (a copy inside a transformation effect),
    with the player robot's joints under the names its morph tracks use."""
    torso = robot_torso(p)
    arm = group("MorphArm", robot_arm(p), pos=arm_pivot, rot=(80, 0, 0))
    upper = group("MorphUpper", torso + [arm], pos=(0, 1.2, 0))
    return group("MorphRobot", robot_legs(p) + [upper])


def gun(i):
    """Gun model i, its muzzle end about 0.8 m along +z from its origin."""
    bs, br = along_z(0.7, 0.07)
    models = [
        [part("Body", "box", "LookGunMetal", (0, 0, 0.25), (0.1, 0.16, 0.5)),
         part("Barrel", "cylinder", "LookGunMetal", (0, 0.03, 0.6), *along_z(0.4, 0.06))],
        [part("Body", "box", "LookGunMetal", (0, 0, 0.25), (0.12, 0.18, 0.56)),
         part("Barrel", "cylinder", "LookChrome", (0, 0.03, 0.55), bs, br),
         part("Scope", "cylinder", "LookJoint", (0, 0.15, 0.25), *along_z(0.3, 0.07))],
        [part("Body", "box", "LookGunMetal", (0, 0, 0.3), (0.22, 0.22, 0.6)),
         part("Drum", "cylinder", "LookChrome", (0, 0, 0.6), *along_z(0.4, 0.2))],
        [part("Body", "box", "LookGunMetal", (0, 0, 0.25), (0.2, 0.16, 0.5)),
         part("BarrelL", "cylinder", "LookChrome", (-0.05, 0.03, 0.6), *along_z(0.4, 0.06)),
         part("BarrelR", "cylinder", "LookChrome", (0.05, 0.03, 0.6), *along_z(0.4, 0.06))],
    ]
    return [group("Gun", models[i % len(models)])]


def showcase_gun(n):
    """Gun n (1 to 3) of the gun selection, about 1 m long along +z around
    its middle: a compact repeater, a long rifle with a scope and a stock,
    a heavy cannon with a drum; each in colours of its own."""
    grip = part("Grip", "box", "LookGunMetal", (0, -0.2, -0.1), (0.1, 0.3, 0.13), (15, 0, 0))
    if n == 1:
        kids = [part("Body", "box", "LookGunBlue", (0, 0, 0), (0.16, 0.2, 0.5)),
                part("Stripe", "box", "LookRobotTrim_QEN", (0, 0.06, 0), (0.17, 0.04, 0.42)),
                part("Barrel", "cylinder", "LookChrome", (0, 0.03, 0.42), *along_z(0.36, 0.07)),
                part("Sight", "box", "LookGunMetal", (0, 0.13, 0.12), (0.04, 0.06, 0.1)),
                part("Magazine", "box", "LookGunMetal", (0, -0.2, 0.13), (0.09, 0.26, 0.1)), grip]
    elif n == 2:
        kids = [part("Body", "box", "LookGunOlive", (0, 0, 0.05), (0.14, 0.2, 0.7)),
                part("Barrel", "cylinder", "LookChrome", (0, 0.03, 0.68), *along_z(0.6, 0.06)),
                part("Stock", "box", "LookGunWood", (0, -0.04, -0.5), (0.12, 0.2, 0.36)),
                part("Scope", "cylinder", "LookGunMetal", (0, 0.18, 0.05), *along_z(0.38, 0.09)),
                part("Lens", "sphere", "LookGlow", (0, 0.18, 0.25), (0.07, 0.07, 0.03), shadows=False),
                part("Magazine", "box", "LookGunMetal", (0, -0.24, 0.18), (0.08, 0.3, 0.12), (-15, 0, 0)), grip]
    else:
        kids = [part("Body", "box", "LookGunRed", (0, 0, -0.05), (0.3, 0.3, 0.66)),
                part("Barrel", "cylinder", "LookGunMetal", (0, 0.02, 0.52), *along_z(0.5, 0.2)),
                part("Brake", "cylinder", "LookChrome", (0, 0.02, 0.8), *along_z(0.12, 0.27)),
                part("Drum", "cylinder", "LookGold", (0, -0.2, 0.02), *along_z(0.3, 0.34)),
                part("Handle", "box", "LookGunMetal", (0, 0.22, 0), (0.06, 0.12, 0.32)),
                part("Vent", "box", "LookGold", (0, 0.16, -0.2), (0.31, 0.03, 0.2)), grip]
    return kids


TURN_CLIP = "LookTurn"
# The gun on show swings slowly from one side view to the other.
CLIPS = {TURN_CLIP: {"length": 6.0, "loop": True, "tracks": [
    {"path": "", "property": "rotation", "keys": [[0, [0, 55, 0]], [3, [0, 125, 0]], [6, [0, 55, 0]]]}]}}


def showcase(n):
    """A gun of the gun selection on a pedestal, turning slowly."""
    # Each model turns about the middle of its length (barrel to stock).
    middle = {1: 0.15, 2: 0.15, 3: 0.24}[n] * 1.25
    turn = group("Turntable", [group("Model", showcase_gun(n), pos=(0, 0, -middle), scale=(1.25, 1.25, 1.25))])
    turn["components"] = [{"type": "Animation", "fields": {"clip": {"asset": TURN_CLIP}}}]
    return [turn, part("Pedestal", "cylinder", "LookPedestal", (0, -0.45, 0), (1.6, 0.05, 1.0))]


# The gun selection's stage camera (see stage_look), and the sky behind it in each game.
STAGE_CAMERA = {"position": [0, 0.45, -3.4], "pitch": 10.0, "fov": 60.0, "size": (1280, 720)}
STAGE_SKY = {"QEN_": [0.11, 0.07, 0.05, 1], "ZYR_": [0.03, 0.08, 0.13, 1]}


def stage_look(prefix):
    """The camera and lights of a screen that shows models (the gun selection),
    its sky the screen's own background colour."""
    return [
        {"name": "LookCamera", "tag": "MainCamera", "position": STAGE_CAMERA["position"],
         "rotation": [STAGE_CAMERA["pitch"], 0, 0], "components": [
            {"type": "Camera", "fields": {"fieldOfView": STAGE_CAMERA["fov"], "farClipPlane": 50, "clearFlags": 1,
                                          "backgroundColor": STAGE_SKY[prefix]}}]},
        {"name": "LookSun", "rotation": [35, -40, 0], "components": [
            {"type": "Light", "fields": {"color": [1, 0.97, 0.9, 1], "intensity": 1.15, "shadows": False}}]},
        {"name": "LookSky", "components": [
            {"type": "AmbientLight", "fields": {"color": [0.55, 0.58, 0.66, 1], "intensity": 1.0, "fog": False}}]},
    ]


def shark_gun(side):
    s, r = along_z(0.6, 0.14)
    return part("SharkGun" + side, "cylinder", "LookGunMetal", (-0.6 if side == "L" else 0.6, 0, 1.0), s, r)


def energy_ring(name, radius, y, count=10, size=0.35):
    kids = []
    for k in range(count):
        a = 2 * math.pi * k / count
        kids.append(part("%s%d" % (name, k), "box", "LookEnergy",
                         (radius * math.sin(a), y, radius * math.cos(a)), (size, size * 0.5, size),
                         (0, math.degrees(a), 45), shadows=False))
    return kids


def morph_figures(p, form):
    """What a transformation effect turns from and into: a copy of the robot
    and of the arriving form, posed by the effect's clip (tools/content/motion.py)."""
    robot = robot_model(p, motion.ARM_PIVOT)
    if form == "shark":
        robot["position"], arrive = [0, 1, 0], group("MorphShark", shark("LookSharkSkin", "LookEye"), pos=(0, 2, 0))
    else:
        robot["position"], arrive = [0, -1, 0], group("MorphPlane", airplane())
    arrive["scale"] = [0.001, 0.001, 0.001]
    return [robot, arrive]


def transform_column():
    return [group("Column", [
        part("Beam", "cylinder", "LookEnergy", (0, 1.5, 0), (1.6, 1.5, 1.6), shadows=False),
        *energy_ring("Spark", 1.1, 0.4),
    ])]


def transform_swirl():
    return [group("Swirl", energy_ring("Spark", 1.5, 2.4, 8, 0.3)),
            emitter("Sparks", "LookSpark", (0, 1, 0), (-90, 0, 0), rateOverTime=60, startLifetime=0.9,
                    startSpeed=4, startSize=0.25, endSize=0.05, coneAngle=50,
                    startColor=[0.5, 0.9, 1, 1], endColor=[0.3, 0.6, 1, 0])]


def car(paint, lift=0.0, axles=True):
    """Around a car body's centre, 0.75 m above the road, nose at +z (raised
    by `lift` when dressed from the car's root). Few parts: every car of a
    level draws them. A car that falls apart has wheels of its own (pieces
    with their meshes), so its look leaves the axles out."""
    def at(x, y, z):
        return (x, y + lift, z)
    parts = [
        part("CarLower", "box", paint, at(0, -0.22, 0), (1.9, 0.62, 4.2)),
        part("CarCabin", "box", "Glass", at(0, 0.33, -0.25), (1.7, 0.52, 2.1)),
        part("CarRoof", "box", paint, at(0, 0.62, -0.3), (1.72, 0.08, 1.9)),
        part("CarLamps", "box", "LookHeadlight", at(0, -0.12, 2.11), (1.6, 0.14, 0.04), shadows=False),
        part("CarTail", "box", "LookTaillight", at(0, -0.12, -2.11), (1.6, 0.14, 0.04), shadows=False),
    ]
    if axles:
        parts += [part("CarAxleF", "cylinder", "LookTyre", at(0, -0.42, 1.3), (0.66, 0.97, 0.66), (0, 0, 90)),
                  part("CarAxleB", "cylinder", "LookTyre", at(0, -0.42, -1.3), (0.66, 0.97, 0.66), (0, 0, 90))]
    return parts


def barrel():
    """Around a barrel's centre, 0.35 m in radius and 1.2 m tall."""
    return [part("BarrelDrum", "cylinder", "Barrel", (0, 0, 0), (0.7, 0.6, 0.7)),
            part("BarrelBand", "cylinder", "LookBarrelBand", (0, 0.1, 0), (0.72, 0.09, 0.72))]


def dragon(o=None):
    """A dragon about 3 × 2 × 5 m around its centre, mouth near (0, 0, 3.2);
    head, jaw, wings and tail turn on joints of their own."""
    head = group("HeadPivot", [
        part("Neck", "capsule", "Dragon", (0, 0, 0.3), (0.8, 0.8, 0.8), (60, 0, 0)),
        part("Head", "box", "Dragon", (0, 0.1, 1.15), (1.0, 0.75, 1.1)),
        part("Snout", "box", "Dragon", (0, -0.15, 1.7), (0.7, 0.45, 0.7)),
        group("JawPivot", [part("Jaw", "box", "LookDragonBelly", (0, -0.05, 0.4), (0.62, 0.16, 0.8))],
              pos=(0, -0.35, 1.15)),
        part("EyeL", "sphere", "LookDragonEye", (-0.42, 0.25, 1.4), (0.18, 0.18, 0.18), shadows=False),
        part("EyeR", "sphere", "LookDragonEye", (0.42, 0.25, 1.4), (0.18, 0.18, 0.18), shadows=False),
        part("HornL", "cone", "LookHorn", (-0.3, 0.7, 0.9), (0.2, 0.7, 0.2), (-35, 0, -10)),
        part("HornR", "cone", "LookHorn", (0.3, 0.7, 0.9), (0.2, 0.7, 0.2), (-35, 0, 10)),
    ], pos=(0, 0.35, 1.6))
    wings = [group("WingPivot" + side, [
        part("Wing" + side, "box", "LookDragonWing", (x * 1.95, -0.05, -0.3), (4.2, 0.08, 2.4), (0, 10 * x, -14 * x)),
        part("WingBone" + side, "box", "Dragon", (x * 1.95, 0.02, 0.7), (4.3, 0.16, 0.16), (0, 10 * x, -14 * x)),
    ], pos=(x * 0.95, 0.6, 0.2)) for side, x in (("L", -1), ("R", 1))]
    tail = group("TailPivot", [
        part("Tail0", "capsule", "Dragon", (0, 0, -0.7), (0.8, 0.8, 0.8), (100, 0, 0)),
        part("Tail1", "capsule", "Dragon", (0, 0.2, -1.9), (0.5, 0.8, 0.5), (80, 0, 0)),
        part("TailTip", "cone", "LookDragonWing", (0, 0.32, -2.9), (0.6, 0.6, 0.2), (-90, 0, 0)),
    ], pos=(0, 0.1, -1.9))
    kids = [
        part("Body", "sphere", "Dragon", (0, 0, 0), (2.1, 1.7, 3.8)),
        part("Belly", "sphere", "LookDragonBelly", (0, -0.3, 0.2), (1.7, 1.2, 3.2)),
        head, *wings, tail,
        part("LegL", "box", "Dragon", (-0.6, -0.9, 0.6), (0.35, 0.8, 0.45)),
        part("LegR", "box", "Dragon", (0.6, -0.9, 0.6), (0.35, 0.8, 0.45)),
    ]
    # The bazookas the dragon fires from, ending at its muzzles.
    muzzles = [k.get("position", [0, 0, 0]) for k in (o or {}).get("children", [])
               if k.get("name", "").startswith("Muzzle")] or [[-1.8, -0.3, 2.0], [1.8, -0.3, 2.0]]
    kids.append(group("Recoil", [
        part("Bazooka%d" % i, "cylinder", "LookGunMetal", (x, y, z - 0.7), *along_z(1.3, 0.32))
        for i, (x, y, z) in enumerate(muzzles[:2])]))
    for k in range(4):
        kids.append(part("Spine%d" % k, "cone", "LookHorn", (0, 0.9 - 0.08 * k, 1.0 - 0.9 * k), (0.25, 0.45, 0.25)))
    return [group("Dragon", kids)]


def dragon_fire():
    """Under the dragon's fire emitter, which breathes along +z."""
    return [part("Flame", "cone", "LookFlame", (0, 0, 3.0), (1.6, 6.0, 1.6), (-90, 0, 0), shadows=False),
            part("FlameCore", "cone", "LookFlameCore", (0, 0, 1.8), (0.7, 3.6, 0.7), (-90, 0, 0), shadows=False)]


def missile(scale=1.0, trail=True):
    s = scale
    kids = [
        part("Body", "cylinder", "LookMissile", (0, 0, 0), *along_z(0.9 * s, 0.2 * s)),
        part("Warhead", "cone", "LookWarhead", (0, 0, 0.58 * s), *along_z(0.3 * s, 0.2 * s)),
        part("FinH", "box", "LookJoint", (0, 0, -0.38 * s), (0.5 * s, 0.03 * s, 0.18 * s)),
        part("FinV", "box", "LookJoint", (0, 0, -0.38 * s), (0.03 * s, 0.5 * s, 0.18 * s)),
        part("Exhaust", "sphere", "LookFlameCore", (0, 0, -0.5 * s), (0.18 * s, 0.18 * s, 0.3 * s), shadows=False),
    ]
    out = [group("Missile", kids)]
    if trail:
        out.append(emitter("Trail", "LookSmoke", (0, 0, -0.5 * s), (0, 180, 0), simulationSpace=1, rateOverTime=40,
                           startLifetime=0.7, startSpeed=0.6, startSize=0.25 * s, endSize=0.9 * s, coneAngle=10,
                           startColor=[0.85, 0.85, 0.85, 0.7], endColor=[0.5, 0.5, 0.5, 0]))
    return out


def bomb():
    return [group("Bomb", [
        part("Body", "capsule", "LookGunMetal", (0, 0, 0), *along_z(0.9, 0.36)),
        part("Nose", "sphere", "LookWarhead", (0, 0, 0.4), (0.3, 0.3, 0.3)),
        part("FinH", "box", "LookJoint", (0, 0, -0.5), (0.55, 0.03, 0.2)),
        part("FinV", "box", "LookJoint", (0, 0, -0.5), (0.03, 0.55, 0.2)),
    ])]


def tracer():
    return [part("Tracer", "capsule", "LookTracer", (0, 0, 0), *along_z(1.2, 0.09), shadows=False)]


def building(o):
    """Walls, floors of windows and a roof over the building's box collider
    (in the object's own units, so its scale holds)."""
    box = comp(o, "BoxCollider") or {}
    f = box.get("fields", {})
    size = f.get("size", [1, 1, 1])
    c = f.get("center", [0, 0.5, 0])
    sc = o.get("scale", [1, 1, 1])
    height = size[1] * sc[1]
    wall = "LookWall%d" % (sum(ord(ch) for ch in o.get("name", "")) % 3)
    base = c[1] - size[1] / 2.0
    kids = [part("Walls", "box", wall, c, size)]
    floors = min(4, max(1, int(height / 3.5)))
    for k in range(floors):
        y = base + size[1] * (k + 0.55) / (floors + 0.3)
        band = min(1.6, 0.4 * height / floors)
        kids.append(part("Windows%d" % k, "box", "LookWindows", (c[0], y, c[2]),
                         (size[0] * 1.01, size[1] * band / max(height, 1e-3), size[2] * 1.01), shadows=False))
    kids.append(part("Roof", "box", "LookRoof", (c[0], base + size[1], c[2]),
                     (size[0] * 1.04, size[1] * 0.4 / max(height, 1e-3), size[2] * 1.04)))
    return [group("Building", kids)]


def road(o):
    """Lane lines and pavements along a road box (in its own units: the box is
    a unit cube stretched by the object's scale, length along z)."""
    sc = o.get("scale", [1, 1, 1])
    w = max(sc[0], 1e-3)
    ty = 1.0 / max(sc[1], 1e-3)  # one metre in the box's height units
    return [group("Road", [
        part("Centre", "box", "LookLane", (0, 0.5 + 0.005 * ty, 0), (0.18 / w, 0.01 * ty, 1.0), shadows=False),
        part("EdgeL", "box", "LookLane", (-0.5 + 0.5 / w, 0.5 + 0.005 * ty, 0), (0.12 / w, 0.01 * ty, 1.0), shadows=False),
        part("EdgeR", "box", "LookLane", (0.5 - 0.5 / w, 0.5 + 0.005 * ty, 0), (0.12 / w, 0.01 * ty, 1.0), shadows=False),
        part("WalkL", "box", "LookSidewalk", (-0.5 - 1.0 / w, 0.04 * ty, 0), (2.0 / w, 0.12 * ty, 1.0)),
        part("WalkR", "box", "LookSidewalk", (0.5 + 1.0 / w, 0.04 * ty, 0), (2.0 / w, 0.12 * ty, 1.0)),
    ])]


def ground(o):
    box = comp(o, "BoxCollider") or {}
    f = box.get("fields", {})
    size = f.get("size", [400, 1, 400])
    c = f.get("center", [0, -0.5, 0])
    return [part("Ground", "plane", "LookGrass", (c[0], c[1] + size[1] / 2.0, c[2]), (size[0], 1, size[2]))]


def sea(o):
    box = comp(o, "BoxCollider") or {}
    f = box.get("fields", {})
    size = f.get("size", [100, 10, 100])
    c = f.get("center", [0, 0, 0])
    top = c[1] + size[1] / 2.0
    return [part("WaterSurface", "plane", "LookWater", (c[0], top, c[2]), (size[0], 1, size[2]), shadows=False),
            part("WaterBody", "box", "LookDeepWater", (c[0], c[1] - 0.01, c[2]), (size[0] * 0.999, size[1] - 0.02,
                                                                                  size[2] * 0.999), shadows=False)]


def beacon():
    return [group("Beacon", [
        part("Column", "cylinder", "LookBeacon", (0, 2.5, 0), (1.4, 2.5, 1.4), shadows=False),
        part("Ring", "cylinder", "LookBeacon", (0, 0.05, 0), (3.2, 0.05, 3.2), shadows=False),
    ])]


def effect_look(o):
    """Particles of the effect's own colours beside its emitter."""
    name = o.get("name", "")
    if name == "Explosion":
        return [emitter("Fireball", "LookFlame", (0, 0.5, 0), (-90, 0, 0), looping=False, duration=0.25,
                        rateOverTime=160, startLifetime=0.7, startSpeed=5, startSize=1.2, endSize=3.0, coneAngle=80,
                        startColor=[1, 0.75, 0.3, 1], endColor=[0.9, 0.2, 0.05, 0]),
                emitter("Smoke", "LookSmoke", (0, 1, 0), (-90, 0, 0), looping=False, duration=0.4, rateOverTime=60,
                        startLifetime=1.4, startSpeed=2.5, startSize=1.5, endSize=4.0, coneAngle=50,
                        startColor=[0.25, 0.24, 0.24, 0.8], endColor=[0.4, 0.4, 0.4, 0])]
    if name == "Fire":
        return [emitter("Flames", "LookFlame", (0, 0, 0), (-90, 0, 0), rateOverTime=30, startLifetime=0.8,
                        startSpeed=2.2, startSize=0.9, endSize=0.2, coneAngle=18,
                        startColor=[1, 0.7, 0.2, 1], endColor=[0.9, 0.15, 0.05, 0]),
                emitter("Smoke", "LookSmoke", (0, 1.2, 0), (-90, 0, 0), rateOverTime=8, startLifetime=2.0,
                        startSpeed=1.5, startSize=0.8, endSize=2.5, coneAngle=15,
                        startColor=[0.2, 0.2, 0.2, 0.6], endColor=[0.4, 0.4, 0.4, 0])]
    if name == "Smoke":
        return [emitter("Puffs", "LookSmoke", (0, 0, 0), (-90, 0, 0), looping=False, duration=0.5, rateOverTime=30,
                        startLifetime=1.5, startSpeed=1.5, startSize=0.8, endSize=2.4, coneAngle=40,
                        startColor=[0.5, 0.5, 0.5, 0.7], endColor=[0.6, 0.6, 0.6, 0])]
    if name == "HitEffect":
        return [emitter("Sparks", "LookSpark", (0, 0, 0), None, looping=False, duration=0.1, rateOverTime=200,
                        startLifetime=0.25, startSpeed=5, startSize=0.18, endSize=0.04, coneAngle=70,
                        startColor=[1, 0.9, 0.5, 1], endColor=[1, 0.4, 0.1, 0])]
    return []


# ---------------------------------------------------------------- emitters

# The player's guns draw their own particles: the bullet emitters a stream of
# tracers (streaks along their flight), each gun model's muzzle emitter a
# flash at the barrel's end. Only the drawing changes (a ParticleRenderer, the
# particles' sizes and colours; the muzzle, which hits nothing, also its short
# life); rates, speeds and lives of the bullets stay the rig's.
TRACER = {"startSize": 0.22, "endSize": 0.16, "startColor": [1, 0.95, 0.6, 1], "endColor": [1, 0.55, 0.15, 0.6]}
MUZZLE = {"startLifetime": 0.07, "startSpeed": 2.5, "startSize": 0.55, "endSize": 0.15, "coneAngle": 35,
          "rateOverTime": 45, "simulationSpace": 0, "startColor": [1, 0.95, 0.7, 1], "endColor": [1, 0.45, 0.1, 0]}


def particles(o, values, material, stretch=0):
    """Lays a particle look on emitter `o` in place: its ParticleSystem's
    sizes and colours (`values`) and a ParticleRenderer in `material`."""
    comp(o, "ParticleSystem").setdefault("fields", {}).update(values)
    o["components"] = [c for c in o["components"] if c.get("type") != "ParticleRenderer"]
    r = {"material": {"asset": material}}
    if stretch:
        r["velocityScale"] = stretch
    o["components"].append({"type": "ParticleRenderer", "fields": r})
    return o


def tracers(o):
    """A gun's bullet emitter: a stream of tracers, streaks along their flight."""
    return particles(o, TRACER, "LookTracer", 0.06)


def muzzle(o):
    """A gun model's muzzle emitter: a flash at the barrel's end of the gun's look."""
    o["position"] = [0, 0.03, 0.85]
    return particles(o, MUZZLE, "LookMuzzle")


def gun_flash():
    """A muzzle flash that fires with the emitter it sits under (guns that
    have no gun model with a muzzle of its own: the shark's)."""
    f = dict(MUZZLE, playOnAwake=False, followParent=True, maxParticles=16)
    return emitter("Flash", "LookMuzzle", **f)


# ---------------------------------------------------------------- wearing looks

# How many objects of the written files wear each look, by its first part's name.
STATS = {}


def wear(o, looks):
    """Gives object `o` its look (a list of Look objects), where `o` is
    defined: the looks go after its children, so children reached by index
    keep their places. Returns `o`."""
    if looks:
        o.setdefault("children", []).extend(looks)
    return o


# Objects whose children are counted, walked or reached by index: no look
# goes directly under them.
INDEXED_NAMES = {"GunMesh", "Objectives", "SpawnPoints", "MissionStartPoints", "RoadNetwork", "Loops",
                 "Traffic", "CamPlaces", "PlayerRig"}


def indexed(o, parent):
    name = o.get("name", "")
    if name in INDEXED_NAMES or any(has(o, s) for s in ("PlayerController", "PlaneController", "Canvas",
                                                          "RectTransform")):
        return True
    if parent is not None and parent.get("name") == "Objectives":
        return True  # an objective group: its children are its targets
    kids = [k for k in o.get("children", []) if not is_look(k)]
    return bool(kids) and all(k.get("name", "").startswith(("Point", "waypoint", "Spawn")) for k in kids)


def is_look(o):
    return o.get("name", "").startswith("Look")


def set_layer(o, layer):
    if layer:
        o["layer"] = layer
    for k in o.get("children", []):
        set_layer(k, layer)


def finish(objects):
    """Readies the worn looks of a tree (a template's root or a scene's
    objects) for writing: each look takes the layer its object is on, a look
    under an object whose children are reached by index is refused, and
    empty lists of children go."""
    def visit(o, parent, layer):
        layer = o.get("layer", layer)
        if "children" in o and not o["children"]:
            del o["children"]  # an empty list says nothing
        looks = [k for k in o.get("children", []) if is_look(k)]
        if looks and indexed(o, parent):
            raise SystemExit("dress: a look on %r, whose children are reached by index" % o.get("name"))
        if looks:
            STATS[looks[0]["name"]] = STATS.get(looks[0]["name"], 0) + 1
        for k in o.get("children", []):
            if is_look(k):
                set_layer(k, layer)
            else:
                visit(k, o, layer)

    for o in objects:
        if not is_look(o):
            visit(o, None, 0)


def scene_lights():
    """A sun and a sky for a 3D scene that has none of its own."""
    return [
        {"name": "LookSun", "rotation": [50, -35, 0], "components": [
            {"type": "Light", "fields": {"color": [1, 0.96, 0.88, 1], "intensity": 1.05, "shadowStrength": 0.6}}]},
        {"name": "LookSky", "components": [
            {"type": "AmbientLight", "fields": {"color": [0.5, 0.56, 0.66, 1], "intensity": 1.0, "fogStart": 0.55}}]}]


def materials(level_materials):
    """The content's materials: the level's own, then the looks' (their
    order as the look check lists them)."""
    mats = {k: json.loads(json.dumps(level_materials[k], sort_keys=True)) for k in sorted(level_materials)}
    mats.update(MATERIALS)
    return mats
