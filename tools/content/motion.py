#!/usr/bin/env python3
"""The moving parts of the games' bodies: the key-framed tracks of every clip
that moves the player's forms and the creatures, and the check that every
track finds the object it moves.

The tracks move the "Look..." parts that tools/content/dress.py builds (their
pivots are groups of their own, so a limb turns about its joint), by path
below the object whose Animator plays the clip. The clips' lengths, loops
and events stay what the controllers give them: only "tracks" are filled in
here. tools/rig/make_player_rig.py and tools/content/make_game_scenes.py take
their tracks from here; the generator runs `check_content` over every scene
and template it has dressed before it writes a file, and stops when a track
names no object (the runtime would only warn and leave the part still).

Angles are Euler degrees as the runtime reads them: positive x turns a limb
hanging down backwards (and a forward-pointing one down), so a leg steps
forward with negative x at the hip and bends its knee with positive x."""
import copy
import json
import math
import os
import sys

# Keys a second in sampled motion: the runtime interpolates linearly between
# keys, so smooth curves are written as many short straight pieces.
RATE = 15


def r3(v):
    """A key's value: two decimals (a hundredth of a degree or a centimetre
    is finer than anything on screen); whole numbers written as such."""
    out = []
    for x in v:
        x = round(float(x), 2)
        out.append(int(x) if x == int(x) else x)
    return out


def dumps(data):
    """A controller or clip as JSON text, one key a line: the lists of
    numbers (a key's value, and a key with its value) stay on one line."""
    import re
    text = json.dumps(data, indent=1)
    number = r"-?[0-9.eE+-]+|true|false"
    flat = re.compile(r"\[\s*((?:%s)(?:,\s*(?:%s))*)\s*\]" % (number, number))
    text = flat.sub(lambda m: "[" + ", ".join(x.strip() for x in m.group(1).split(",")) + "]", text)
    key = re.compile(r"\[\s*(%s),\s*(\[[^\[\]\n]*\])\s*\]" % number)
    return key.sub(lambda m: "[%s, %s]" % (m.group(1), m.group(2)), text) + "\n"


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def lerp(a, b, u):
    return tuple(x + (y - x) * u for x, y in zip(a, b))


def smooth(u):
    u = min(1.0, max(0.0, u))
    return u * u * (3 - 2 * u)


def times(length, rate=RATE):
    n = max(1, int(round(length * rate)))
    return [length * i / n for i in range(n + 1)]


def tracks_from(pose_at, length, rate=RATE):
    """Tracks from a pose function t -> {(path, property): (x, y, z)}; a
    channel that never changes gets one key."""
    ts = times(length, rate)
    poses = [pose_at(t) for t in ts]
    out = []
    for channel in poses[0]:
        path, prop = channel
        values = [p[channel] for p in poses]
        if all(max(abs(a - b) for a, b in zip(v, values[0])) < 1e-4 for v in values):
            keys = [[0, r3(values[0])]]
        else:
            keys = [[round(t, 3), r3(v)] for t, v in zip(ts, values)]
        out.append({"path": path, "property": prop, "keys": keys})
    return out


def keyed(frames, rest):
    """A pose function through key poses [(time, {joint: value})]: each
    joint eases (smoothstep) from one key pose to the next; joints a key
    pose leaves out hold `rest`."""
    full = [(t, dict(rest, **over)) for t, over in frames]

    def at(t):
        if t <= full[0][0]:
            return dict(full[0][1])
        for (t0, a), (t1, b) in zip(full, full[1:]):
            if t <= t1:
                u = smooth((t - t0) / (t1 - t0)) if t1 > t0 else 1.0
                return {k: lerp(a[k], b[k], u) for k in a}
        return dict(full[-1][1])
    return at


def wave(t, period, phase=0.0):
    return math.sin(2 * math.pi * (t / period + phase))


# ---------------------------------------------------------------- the robot

# The robot's joints: where each sits below the animated object, what it
# moves and its rest value. `root` is the body (RobotBody on the player, the
# copy inside a transformation effect), `upper` the upper body and `arm` the
# gun arm, the two parts the shooting mode also turns.
ROBOT_JOINTS = {
    "bodyPos": ("{root}", "position", (0, 0, 0)),
    "bodyRot": ("{root}", "rotation", (0, 0, 0)),
    "hipL": ("{root}/LookRobotLegs/LookHipL", "rotation", (0, 0, 0)),
    "kneeL": ("{root}/LookRobotLegs/LookHipL/LookKneeL", "rotation", (0, 0, 0)),
    "ankleL": ("{root}/LookRobotLegs/LookHipL/LookKneeL/LookAnkleL", "rotation", (0, 0, 0)),
    "hipR": ("{root}/LookRobotLegs/LookHipR", "rotation", (0, 0, 0)),
    "kneeR": ("{root}/LookRobotLegs/LookHipR/LookKneeR", "rotation", (0, 0, 0)),
    "ankleR": ("{root}/LookRobotLegs/LookHipR/LookKneeR/LookAnkleR", "rotation", (0, 0, 0)),
    "upperPos": ("{root}/{upper}", "position", (0, 1.2, 0)),
    "upperRot": ("{root}/{upper}", "rotation", (0, 0, 0)),
    "head": ("{root}/{upper}/LookRobotTorso/LookHeadJoint", "rotation", (0, 0, 0)),
    "shoulderL": ("{root}/{upper}/LookRobotTorso/LookShoulderL", "rotation", (0, 0, 4)),
    "elbowL": ("{root}/{upper}/LookRobotTorso/LookShoulderL/LookElbowL", "rotation", (-10, 0, 0)),
    # The gun arm points forward at rest (the aiming pose); hanging, it is
    # turned down.
    "armR": ("{root}/{upper}/{arm}", "rotation", (80, 0, 0)),
}
ROBOT_REST = {k: v[2] for k, v in ROBOT_JOINTS.items()}
# Where the robot's shoulder joint of the gun arm sits on the upper body.
ARM_PIVOT = (0.5, 0.5, 0)


def robot_channels(pose, root="RobotBody", upper="UpperBody", arm="UpperArm"):
    out = {}
    for k, (path, prop, _) in ROBOT_JOINTS.items():
        out[(path.format(root=root, upper=upper, arm=arm), prop)] = pose[k]
    return out


# The leg's lengths: hip to knee, knee to ankle, ankle to sole (the hips
# stand 0.98 m above the soles).
THIGH, SHIN, SOLE = 0.46, 0.43, 0.09


def feet_flat(pose):
    """Ankles that keep a foot about level with the ground, and the body
    lowered so that the lower foot stands on the ground."""
    reach = 0.0
    for s in "LR":
        h, k = pose["hip" + s][0], pose["knee" + s][0]
        pose["ankle" + s] = (-(h + k) * 0.85, 0, 0)
        reach = max(reach, THIGH * math.cos(math.radians(h)) + SHIN * math.cos(math.radians(h + k)) + SOLE)
    x, _, z = pose["bodyPos"]
    pose["bodyPos"] = (x, reach - (THIGH + SHIN + SOLE), z)
    return pose


# Walk: one stride a second, as the walk clip's foot events (left at 0.25,
# right at 0.75) and the locomotion's 4 m/s walk give: each leg reaches
# furthest forward as its foot lands, and the arms swing against the legs.
STRIDE_HIP = 32
STRIDE_KNEE = 62
ARM_SWING = 28


def robot_walk(t, length=1.0):
    s = wave(t, length)  # +1 at 0.25: the left leg forward
    p = dict(ROBOT_REST)
    p["hipL"] = (-STRIDE_HIP * s, 0, 0)
    p["hipR"] = (STRIDE_HIP * s, 0, 0)
    # The leg swinging forward bends its knee most halfway through the swing.
    p["kneeL"] = (6 + STRIDE_KNEE * max(0.0, math.cos(2 * math.pi * t / length)), 0, 0)
    p["kneeR"] = (6 + STRIDE_KNEE * max(0.0, -math.cos(2 * math.pi * t / length)), 0, 0)
    p["upperRot"] = (5, 7 * s, 0)
    p["upperPos"] = (0, 1.2, 0)
    p["head"] = (-3, -5 * s, 0)
    p["shoulderL"] = (ARM_SWING * s, 0, 5)
    p["elbowL"] = (-18 - 12 * max(0.0, -s), 0, 0)
    p["armR"] = (80 - ARM_SWING * s, 0, 0)
    return feet_flat(p)


def robot_idle(t, length=1.0):
    b = wave(t, length)
    p = dict(ROBOT_REST)
    p["upperPos"] = (0, 1.2 + 0.015 * b, 0)
    p["upperRot"] = (1.5 * b, 1.5 * wave(t, length, 0.25), 0)
    p["head"] = (-1.5 * b, 2 * wave(t, length, 0.1), 0)
    p["shoulderL"] = (2 * b, 0, 4 + 1.5 * b)
    p["armR"] = (80 - 2 * b, 0, 0)
    p["kneeL"] = p["kneeR"] = (3 + 2 * b, 0, 0)
    p["hipL"] = p["hipR"] = (-1.5 - 1 * b, 0, 0)
    return feet_flat(p)


def with_feet(fn):
    return lambda t: feet_flat(fn(t))


# The punch lands at the clip's "PunchEffect" (0.5 s): the gun arm thrusts
# straight ahead with the shoulders turned into the blow.
PUNCH = [
    (0.0, {}),
    (0.22, {"armR": (105, 0, 0), "upperRot": (2, 24, 0), "shoulderL": (-40, 0, 10), "elbowL": (-80, 0, 0),
            "hipL": (-12, 0, 0), "kneeL": (14, 0, 0), "kneeR": (10, 0, 0)}),
    (0.44, {"armR": (-4, 0, 0), "upperRot": (6, -22, 0), "shoulderL": (20, 0, 12), "elbowL": (-70, 0, 0),
            "hipL": (-22, 0, 0), "kneeL": (20, 0, 0), "hipR": (10, 0, 0), "kneeR": (8, 0, 0),
            "upperPos": (0, 1.18, 0.08)}),
    (0.62, {"armR": (-4, 0, 0), "upperRot": (6, -24, 0), "shoulderL": (22, 0, 12), "elbowL": (-70, 0, 0),
            "hipL": (-22, 0, 0), "kneeL": (20, 0, 0), "hipR": (10, 0, 0), "kneeR": (8, 0, 0),
            "upperPos": (0, 1.18, 0.08)}),
    (1.0, {"armR": (70, 0, 0), "upperRot": (2, -4, 0), "shoulderL": (0, 0, 6), "elbowL": (-20, 0, 0)}),
    (1.2, {}),
]

# The kick reaches out at 0.25 s (the kick's hit comes 0.25 s after the
# press), held while the effect shows, then the leg comes back.
KICK = [
    (0.0, {}),
    (0.12, {"hipR": (-55, 0, 0), "kneeR": (95, 0, 0), "upperRot": (-8, 0, 0), "shoulderL": (-35, 0, 25),
            "armR": (55, 0, -15), "kneeL": (12, 0, 0), "hipL": (-4, 0, 0)}),
    (0.26, {"hipR": (-88, 0, 0), "kneeR": (4, 0, 0), "upperRot": (-16, 0, 0), "shoulderL": (-50, 0, 35),
            "armR": (40, 0, -25), "kneeL": (16, 0, 0), "hipL": (-6, 0, 0), "upperPos": (0, 1.18, -0.06)}),
    (0.55, {"hipR": (-84, 0, 0), "kneeR": (8, 0, 0), "upperRot": (-14, 0, 0), "shoulderL": (-48, 0, 35),
            "armR": (42, 0, -25), "kneeL": (16, 0, 0), "hipL": (-6, 0, 0), "upperPos": (0, 1.18, -0.06)}),
    (0.85, {"hipR": (-50, 0, 0), "kneeR": (90, 0, 0), "upperRot": (-6, 0, 0), "shoulderL": (-20, 0, 15),
            "armR": (65, 0, -8), "kneeL": (8, 0, 0)}),
    (1.2, {"hipR": (-5, 0, 0), "kneeR": (8, 0, 0)}),
    (1.5, {}),
]

# The stomp: the right foot rises high and slams down at the clip's impact
# events (0.6 s), the body dropping into it.
STOMP = [
    (0.0, {}),
    (0.38, {"hipR": (-78, 0, 0), "kneeR": (100, 0, 0), "upperRot": (-10, 0, 0), "shoulderL": (-95, 0, 30),
            "elbowL": (-40, 0, 0), "armR": (-20, 0, -25), "kneeL": (10, 0, 0),
            "head": (-8, 0, 0)}),
    (0.5, {"hipR": (-70, 0, 0), "kneeR": (92, 0, 0), "upperRot": (-12, 0, 0), "shoulderL": (-110, 0, 32),
           "elbowL": (-40, 0, 0), "armR": (-35, 0, -28), "kneeL": (12, 0, 0),
           "head": (-10, 0, 0)}),
    (0.6, {"hipR": (-22, 0, 0), "kneeR": (30, 0, 0), "hipL": (-22, 0, 0), "kneeL": (38, 0, 0),
           "upperRot": (16, 0, 0), "shoulderL": (10, 0, 28), "elbowL": (-10, 0, 0), "armR": (100, 0, -20), "head": (10, 0, 0)}),
    (0.78, {"hipR": (-20, 0, 0), "kneeR": (28, 0, 0), "hipL": (-20, 0, 0), "kneeL": (34, 0, 0),
            "upperRot": (14, 0, 0), "shoulderL": (8, 0, 25), "elbowL": (-10, 0, 0), "armR": (98, 0, -18), "head": (8, 0, 0)}),
    (1.0, {}),
]

# The fall: backwards onto the robot's back, arms flung out.
FALL = [
    (0.0, {}),
    (0.25, {"bodyRot": (-25, 0, 0), "kneeL": (35, 0, 0), "kneeR": (45, 0, 0), "hipL": (-25, 0, 0),
            "hipR": (-35, 0, 0), "shoulderL": (-60, 0, 40), "armR": (20, 0, -40), "head": (15, 0, 0),
            "bodyPos": (0, -0.1, 0)}),
    (0.62, {"bodyRot": (-86, 0, 0), "kneeL": (20, 0, 0), "kneeR": (30, 0, 0), "hipL": (-20, 0, 0),
            "hipR": (-28, 0, 0), "shoulderL": (-100, 0, 60), "armR": (-10, 0, -60), "head": (-10, 0, 0),
            "bodyPos": (0, 0.28, -0.3)}),
    (0.72, {"bodyRot": (-82, 0, 0), "kneeL": (25, 0, 0), "kneeR": (34, 0, 0), "hipL": (-22, 0, 0),
            "hipR": (-30, 0, 0), "shoulderL": (-95, 0, 62), "armR": (-6, 0, -62), "head": (-6, 0, 0),
            "bodyPos": (0, 0.3, -0.3)}),
    (0.8, {"bodyRot": (-85, 0, 0), "kneeL": (22, 0, 0), "kneeR": (32, 0, 0), "hipL": (-21, 0, 0),
           "hipR": (-29, 0, 0), "shoulderL": (-98, 0, 60), "armR": (-8, 0, -60), "head": (-8, 0, 0),
           "bodyPos": (0, 0.28, -0.3)}),
]


def robot_clip_tracks(clip, length):
    """Tracks of one of the player robot's clips, by its name."""
    if clip == "Walk":
        fn = lambda t: robot_walk(t, length)
    elif clip == "Idle":
        fn = lambda t: robot_idle(t, length)
    else:
        frames = {"Punch": PUNCH, "Kick": KICK, "Stomp": STOMP, "Fall": FALL}[clip]
        fn = with_feet(keyed(frames, ROBOT_REST)) if clip != "Fall" else keyed(frames, ROBOT_REST)
    return tracks_from(lambda t: robot_channels(fn(t)), length)


# ---------------------------------------------------------------- transformations

# Inside a transformation effect the robot is a copy of its look
# (LookMorphRobot, with LookMorphUpper and LookMorphArm for the upper body and
# the gun arm) and so is the arriving form (LookMorphShark or LookMorphPlane).
MORPH_ROBOT = dict(root="LookMorphRobot", upper="LookMorphUpper", arm="LookMorphArm")


def morph_tracks(length, form):
    """The forward transformation, robot to `form` ("shark" or "plane"),
    over `length` seconds; the effect plays it backwards for the return.
    The robot crouches, folds its limbs in while it spins and shrinks into
    the light, and the new form grows out of it and turns to face ahead."""
    L = length
    if form == "shark":
        robot_at, form_at = (0, 1, 0), (0, 2, 0)  # the effect stands 1 m below the player
        fold = [(0.0, 0.0), (0.12, 0.12), (0.32, 0.5), (0.5, 1.0)]
        grow0, grow1, settle = 0.44, 0.62, 0.86
    else:
        robot_at, form_at = (0, -1, 0), (0, 0, 0)  # the effect stands at the body's height
        fold = [(0.0, 0.0), (0.08, 0.15), (0.3, 0.55), (0.45, 1.0)]
        grow0, grow1, settle = 0.35, 0.7, 0.85
    crouch = dict(hipL=(-28, 0, 0), hipR=(-28, 0, 0), kneeL=(56, 0, 0), kneeR=(56, 0, 0),
                  shoulderL=(-150, 0, 20), elbowL=(-20, 0, 0), armR=(-60, 0, -20), head=(18, 0, 0),
                  upperRot=(12, 0, 0), bodyPos=robot_at)
    folded = dict(hipL=(-110, 0, 0), hipR=(-110, 0, 0), kneeL=(150, 0, 0), kneeR=(150, 0, 0),
                  shoulderL=(-10, 0, -30), elbowL=(-150, 0, 0), armR=(170, 0, 30), head=(40, 0, 0),
                  upperRot=(35, 0, 0), upperPos=(0, 0.9, 0), bodyPos=add(robot_at, (0, 0.7, 0)))
    rest = dict(ROBOT_REST, bodyPos=robot_at)
    robot = keyed([(0.0, {}), (fold[1][0] * L, crouch), (fold[2][0] * L, folded), (fold[3][0] * L, folded)], rest)

    def spin_scale(u):
        # Spin and shrink of the folding robot (fraction u of the effect).
        a = smooth((u - fold[1][0]) / (fold[3][0] - fold[1][0]))
        return 540 * a, 1 - 0.999 * smooth((u - fold[2][0]) / (fold[3][0] - fold[2][0]))

    form_root = "LookMorphShark" if form == "shark" else "LookMorphPlane"

    def pose(t):
        u = t / L
        out = robot_channels(robot(t), **MORPH_ROBOT)
        yaw, s = spin_scale(u)
        out[("LookMorphRobot", "rotation")] = add(out[("LookMorphRobot", "rotation")], (0, yaw, 0))
        out[("LookMorphRobot", "scale")] = (s, s, s)
        g = smooth((u - grow0) / (grow1 - grow0))
        f = 0.001 + 0.999 * smooth((u - grow0) / (settle - grow0))
        out[(form_root, "scale")] = (f, f, f)
        out[(form_root, "position")] = lerp(add(robot_at, (0, 0.9, 0)), form_at, g)
        # Nose up out of the light, then level, facing ahead after a turn.
        out[(form_root, "rotation")] = (-70 * (1 - g), 360 * (1 - smooth((u - grow0) / (settle - grow0))), 0)
        if form == "shark":
            flick = math.sin(2 * math.pi * 2.5 * t) * smooth((u - grow1) / 0.1)
            out[("LookMorphShark/LookShark/LookTail", "rotation")] = (0, 22 * flick, 0)
        else:
            spread = smooth((u - grow1) / (settle - grow1))
            out[("LookMorphPlane/LookAirplane/LookWing", "scale")] = (0.2 + 5.0 * spread, 0.1, 1.1)
            for side in "LR":
                x = (-1 if side == "L" else 1) * (0.5 + 2.0 * spread)
                out[("LookMorphPlane/LookAirplane/LookWingTip" + side, "position")] = (x, -0.05, 0.1)
        return out
    tracks = tracks_from(pose, L, rate=RATE if L < 3 else 10)
    # The light around it: the beam rises at the start and sinks at the end,
    # the rings turn all through.
    if form == "shark":
        up = [[0, [1, 0.02, 1]], [0.08 * L, [1, 1, 1]], [0.88 * L, [1, 1, 1]], [L, [1, 0.02, 1]]]
        tracks.append({"path": "Part0/LookColumn", "property": "scale", "keys": up})
        tracks.append({"path": "Part1/LookHalo", "property": "rotation", "keys": [[0, [0, 0, 0]], [L, [0, 1440, 0]]]})
        tracks.append({"path": "Part1/LookHalo", "property": "position",
                       "keys": [[round(t, 4), r3((0, 1.2 * math.sin(math.pi * t / L), 0))] for t in times(L, 4)]})
        tracks.append({"path": "LookSwirl", "property": "rotation", "keys": [[0, [0, 0, 0]], [L, [0, -1080, 0]]]})
    else:
        tracks.append({"path": "LookHalo", "property": "rotation", "keys": [[0, [0, 0, 0]], [L, [0, 720, 0]]]})
        tracks.append({"path": "LookHalo", "property": "scale",
                       "keys": [[0, [0.3, 1, 0.3]], [0.3 * L, [1, 1, 1]], [0.8 * L, [1, 1, 1]], [L, [0.2, 1, 0.2]]]})
    return tracks


# ---------------------------------------------------------------- the player's other forms

def swim_tracks(root, length, tail=22, fins=9, sway=4):
    """A shark's swim: the tail sweeps side to side, the body answers it and
    the side fins beat."""
    def pose(t):
        s = wave(t, length)
        return {
            (root + "/LookTail", "rotation"): (0, tail * s, 0),
            (root + "/LookTail/LookTailFin", "rotation"): (0, 0.6 * tail * wave(t, length, -0.15), 0),
            (root, "rotation"): (0, -sway * s, 0),
            (root + "/LookFinPivotL", "rotation"): (0, 0, fins * wave(t, length, 0.25)),
            (root + "/LookFinPivotR", "rotation"): (0, 0, -fins * wave(t, length, 0.25)),
        }
    return tracks_from(pose, length)


def airplane_tracks(length):
    """The airplane in flight: its engines' fans turn, the exhausts flicker
    and the wings rock a little."""
    def pose(t):
        flicker = 1 + 0.25 * math.sin(2 * math.pi * t * 7) * math.sin(2 * math.pi * t * 3 + 1)
        g = (0.28 * flicker, 0.28 * flicker, 0.12 + 0.22 * (flicker - 0.75))
        return {
            ("LookAirplane", "rotation"): (0.8 * wave(t, length, 0.25), 0, 3 * wave(t, length)),
            ("LookAirplane/LookExhaustL", "scale"): g,
            ("LookAirplane/LookExhaustR", "scale"): g,
        }
    tracks = tracks_from(pose, length)
    turns = 360 * 6 * length
    for side in "LR":
        tracks.append({"path": "LookAirplane/LookFan" + side, "property": "rotation",
                       "keys": [[0, [0, 0, 0]], [length, [0, 0, turns]]]})
    return tracks


def body_controller(clip, length, tracks):
    """A controller with one looping state, for a body that moves on its own."""
    return {"parameters": [], "defaultState": clip, "states": [{"name": clip, "clip": clip}],
            "clips": {clip: {"length": length, "loop": True, "tracks": tracks}}}


# ---------------------------------------------------------------- creatures

def figure_channels(p):
    out = {}
    for k, (path, prop) in FIGURE_JOINTS.items():
        out[(path, prop)] = p[k]
    return out


FIGURE_JOINTS = {
    "fig": ("LookFigure", "rotation"),
    "figPos": ("LookFigure", "position"),
    "hipL": ("LookFigure/LookHipL", "rotation"),
    "hipR": ("LookFigure/LookHipR", "rotation"),
    "upper": ("LookFigure/LookUpper", "rotation"),
    "head": ("LookFigure/LookUpper/LookNeck", "rotation"),
    "armL": ("LookFigure/LookUpper/LookShoulderL", "rotation"),
    "armR": ("LookFigure/LookUpper/LookShoulderR", "rotation"),
}
FIGURE_REST = {"fig": (0, 0, 0), "figPos": (0, 0, 0), "hipL": (0, 0, 0), "hipR": (0, 0, 0),
               "upper": (0, 0, 0), "head": (0, 0, 0), "armL": (0, 0, 3), "armR": (0, 0, -3)}
# A soldier holds its rifle with both arms (one part, LookArms) instead.
SOLDIER_JOINTS = dict({k: v for k, v in FIGURE_JOINTS.items() if k not in ("armL", "armR")},
                      arms=("LookFigure/LookUpper/LookArms", "rotation"),
                      armsPos=("LookFigure/LookUpper/LookArms", "position"))
SOLDIER_REST = dict({k: v for k, v in FIGURE_REST.items() if k not in ("armL", "armR")},
                    arms=(0, 0, 0), armsPos=(0, 0.5, 0.05))


def channels(joints, pose):
    return {(path, prop): pose[k] for k, (path, prop) in joints.items()}


def stride(t, length, hip, arm, lean=0.0, bob=0.03):
    """A person's walk or run: the left leg forward at a quarter of the cycle."""
    s = wave(t, length)
    p = dict(FIGURE_REST)
    p["hipL"] = (-hip * s, 0, 0)
    p["hipR"] = (hip * s, 0, 0)
    p["armL"] = (arm * s, 0, 3)
    p["armR"] = (-arm * s, 0, -3)
    p["upper"] = (lean, 4 * s, 0)
    p["head"] = (-lean * 0.5, -3 * s, 0)
    p["figPos"] = (0, bob * math.cos(4 * math.pi * t / length) - bob, 0)
    return p


def fall_frames(rest, back=True, extra=None):
    lie = -84 if back else 84
    end = {"fig": (lie, 0, 0), "figPos": (0, 0.12, -0.2 if back else 0.2), "hipL": (-15, 0, 0),
           "hipR": (-5, 0, 0), "head": (-10 if back else 10, 0, 0)}
    mid = {"fig": (lie * 0.3, 0, 0), "figPos": (0, -0.05, 0), "hipL": (-25, 0, 0), "hipR": (-10, 0, 0)}
    if extra:
        end.update(extra)
        mid.update(extra)
    return keyed([(0, {}), (0.3, mid), (0.75, end), (0.85, dict(end, fig=(lie * 0.96, 0, 0))), (1.0, end)], rest)


def civilian_tracks(clip, length):
    if clip == "Walk":
        # 1.2 m/s at one stride a second: steps of 0.6 m from 0.9 m legs.
        return tracks_from(lambda t: channels(FIGURE_JOINTS, stride(t, length, 21, 18)), length)
    if clip == "Run":
        def run(t):
            p = stride(t, length, 34, 40, lean=10, bob=0.05)
            p["armL"] = (p["armL"][0] - 25, 0, 6)
            p["armR"] = (p["armR"][0] - 25, 0, -6)
            return p
        return tracks_from(lambda t: channels(FIGURE_JOINTS, run(t)), length)
    fall = fall_frames(FIGURE_REST, back=False, extra={"armL": (-150, 0, 20), "armR": (-150, 0, -20)})
    return tracks_from(lambda t: channels(FIGURE_JOINTS, fall(t)), length)


def soldier_tracks(clip, length):
    r = SOLDIER_REST
    if clip == "Idle":
        def idle(t):
            b = wave(t, length)
            return dict(r, arms=(38 + 2 * b, 0, 0), armsPos=(0, 0.48, 0.02), upper=(1.5 * b, 0, 0),
                        head=(-1 * b, 4 * wave(t, length, 0.3), 0))
        fn = idle
    elif clip == "Aim":
        def aim(t):
            b = wave(t, length)
            return dict(r, arms=(-2 + 1.2 * b, 2 * wave(t, length, 0.25), 0), upper=(3, -2 + 1.5 * b, 0),
                        head=(4, 0, 0), hipL=(-6, 0, 0), hipR=(5, 0, 0))
        fn = aim
    elif clip == "Fire":
        # A shot at the start of each loop: the rifle kicks up and back.
        def fire(t):
            k = math.exp(-t / 0.06) if t < length else 0.0
            return dict(r, arms=(-2 - 9 * k, 0, 0), armsPos=(0, 0.5 + 0.02 * k, 0.05 - 0.09 * k),
                        upper=(3 - 4 * k, -2, 0), head=(4 - 2 * k, 0, 0), hipL=(-6, 0, 0), hipR=(5, 0, 0))
        return tracks_from(lambda t: channels(SOLDIER_JOINTS, fire(t)), length, rate=30)
    else:
        fn = fall_frames(r, back=True, extra={"arms": (-40, 0, 0)})
    return tracks_from(lambda t: channels(SOLDIER_JOINTS, fn(t)), length)


def walking_soldier_tracks(clip, length):
    """A soldier that may walk: as soldier_tracks, but its shooting pose
    ("Aim", which a walking soldier holds while it closes in at 1.1 m/s)
    strides with the rifle up, one stride a clip."""
    if clip != "Aim":
        return soldier_tracks(clip, length)

    def walk(t):
        p = stride(t, length, 18, 0, lean=4, bob=0.025)
        p = {k: v for k, v in p.items() if k in SOLDIER_REST}
        p.update(arms=(-2 + 2 * wave(t, length / 2), 0, 0), head=(4, 0, 0))
        return dict(SOLDIER_REST, **p)
    return tracks_from(lambda t: channels(SOLDIER_JOINTS, walk(t)), length)


def dragon_tracks(clip, length):
    """Wings beat (harder in flight), the tail sways; the attack opens the
    jaws and thrusts the head while the fire breath shows (0.5 s to 1.5 s)
    and the bazookas kick back at their volley (2 s)."""
    root = "LookDragon"

    def pose(t):
        if clip == "Hover":
            flap, beat, pitch, bob = 24, length / 1.0, 0, 0.12
        elif clip == "Fly":
            flap, beat, pitch, bob = 38, length / 2.0, 8, 0.18
        else:
            flap, beat, pitch, bob = 20, length / 4.0, -4, 0.1
        s = wave(t, beat)
        out = {
            (root, "position"): (0, -bob * s, 0),
            (root, "rotation"): (pitch, 0, 0),
            (root + "/LookWingPivotL", "rotation"): (0, 0, -flap * s),
            (root + "/LookWingPivotR", "rotation"): (0, 0, flap * s),
            (root + "/LookTailPivot", "rotation"): (4 * wave(t, beat, 0.3), 9 * wave(t, length), 0),
            (root + "/LookHeadPivot", "rotation"): (0, 0, 0),
            (root + "/LookHeadPivot/LookJawPivot", "rotation"): (0, 0, 0),
            (root + "/LookRecoil", "position"): (0, 0, 0),
        }
        if clip == "Attack":
            breath = smooth((t - 0.3) / 0.2) * (1 - smooth((t - 1.5) / 0.3))
            out[(root + "/LookHeadPivot", "rotation")] = (-8 + 14 * breath, 0, 0)
            out[(root + "/LookHeadPivot/LookJawPivot", "rotation")] = (30 * breath, 0, 0)
            kick = math.exp(-(t - 2.0) / 0.08) if t >= 2.0 else 0.0
            out[(root + "/LookRecoil", "position")] = (0, 0, -0.35 * kick)
        return out
    return tracks_from(pose, length, rate=RATE if clip != "Attack" else 15)


def enemy_shark_tracks(clip, length):
    if clip == "Dash":
        return swim_tracks("LookShark", length, tail=30, fins=14, sway=6)
    return swim_tracks("LookShark", length, tail=18, fins=8, sway=3)


CREATURES = {"Soldier": soldier_tracks, "SoldierWalker": walking_soldier_tracks, "Civilian": civilian_tracks,
             "Dragon": dragon_tracks, "Shark": enemy_shark_tracks}


def fill_controller(name, controller):
    """A copy of a creature's controller with its clips' tracks filled in."""
    c = copy.deepcopy(controller)
    make = CREATURES[name]
    for clip, data in c["clips"].items():
        data["tracks"] = make(clip, data["length"])
    return c


# ---------------------------------------------------------------- the binding check

def _find(o, path):
    """The object at `path` below `o` as the runtime finds it (the first
    child of each name), and an error text when it is missing or a name on
    the way is shared by two children."""
    if path == "":
        return o, None
    cur = o
    for part in path.split("/"):
        kids = [k for k in cur.get("children", []) if k.get("name") == part]
        if not kids:
            return None, "no object at path \"%s\" (missing \"%s\" under \"%s\")" % (path, part, cur.get("name"))
        if len(kids) > 1:
            return None, "path \"%s\": two children named \"%s\" under \"%s\"" % (path, part, cur.get("name"))
        cur = kids[0]
    return cur, None


def _clips_of(controller):
    for data in controller.get("clips", {}).values():
        yield data
    for layer in controller.get("layers", []):
        for state in layer.get("states", []):
            if isinstance(state.get("clip"), dict):
                yield state["clip"]


def check_bindings(root):
    """Every clip track of every animated object in the scenes and templates
    of content folder `root` finds its object; returns the list of faults
    (empty when all bind)."""
    def load(rel):
        with open(os.path.join(root, rel)) as f:
            return json.load(f)

    def folder(sub):
        out = {}
        for n in sorted(os.listdir(os.path.join(root, sub))):
            if n.endswith(".json"):
                out[n[:-5]] = load(os.path.join(sub, n))
        return out

    return check_content(load("assets.json"), load, folder("templates"), folder("scenes"))


def check_content(assets, load, template_files, scenes):
    """check_bindings over content in hand: its assets.json, `load(path)` for
    the files it names, templates and scenes by name."""
    controllers = assets.get("AnimatorController", {})
    clip_files = assets.get("AnimationClip", {})
    cache = {}

    def read(rel):
        if rel not in cache:
            cache[rel] = load(rel)
        return cache[rel]

    templates = {n: t.get("object", {}) for n, t in template_files.items()}
    faults = []

    def clips_for(comp):
        fields = comp.get("fields", {})
        if comp.get("type") == "Animator":
            name = (fields.get("controller") or {}).get("asset")
            if not name:
                return []
            if name not in controllers:
                return [(name, None)]
            return [(name, c) for c in _clips_of(read(controllers[name]))]
        refs = [fields.get("clip")] + list(fields.get("clips", []))
        out = []
        for r in refs:
            if isinstance(r, dict) and r.get("asset"):
                out.append((r["asset"], read(clip_files[r["asset"]]) if r["asset"] in clip_files else None))
        return out

    def visit(o, where, depth=0):
        if "template" in o:
            t = templates.get(o["template"])
            if t is None or depth > 16:
                return
            # The placement's own fields over the template's (its controller).
            sets = o.get("set", {})
            o = dict(t, components=[dict(c, fields=dict(c.get("fields", {}), **sets.get(c.get("type"), {})))
                                    for c in t.get("components", [])])
        here = where + "/" + o.get("name", "?")
        for comp in o.get("components", []):
            if comp.get("type") not in ("Animator", "Animation"):
                continue
            for asset, clip in clips_for(comp):
                if clip is None:
                    faults.append("%s: %s %s is not among the content's assets" % (here, comp["type"], asset))
                    continue
                for tr in clip.get("tracks", []):
                    _, err = _find(o, tr.get("path", ""))
                    if err:
                        faults.append("%s: %s %s: %s" % (here, comp["type"], asset, err))
        for k in o.get("children", []):
            visit(k, here, depth + 1)

    for name, t in templates.items():
        visit(t, "templates/" + name)
    for name, scene in scenes.items():
        for o in scene.get("objects", []):
            visit(o, "scenes/" + name)
    # One fault a line, each once (a template placed many times reports once).
    seen, out = set(), []
    for f in faults:
        key = f.split(": ", 1)[1] if f.startswith("scenes/") else f
        if key not in seen:
            seen.add(key)
            out.append(f)
    return out


def main(argv):
    """python3 tools/content/motion.py check FOLDER: the binding check of a
    content folder on its own; exit code 1 and one fault a line when a track
    moves nothing."""
    if len(argv) != 3 or argv[1] != "check":
        print("usage: motion.py check CONTENT_FOLDER", file=sys.stderr)
        return 2
    faults = check_bindings(os.path.abspath(argv[2]))
    if faults:
        print("clip tracks that move nothing:\n  " + "\n  ".join(faults), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
