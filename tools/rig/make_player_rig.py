#!/usr/bin/env python3
"""Writes the player rig of both games: one template per game
(templates/PlayerRig_QEN.json, templates/PlayerRig_ZYR.json) holding the
player root with its bodies, guns and effects, the main and swing cameras, the
transformation effects and the player's controls canvas; the animation
controllers of the robot and of the transformation effects (animation/Rig*.json);
and a small test scene per game (scenes/TestPlayer_QEN.json, ...): a ground,
a few buildings, a step, a ramp and a sea volume around the rig.

A level places the rig with {"template": "PlayerRig_QEN", "id": "rig"} and
reaches its parts as {"ref": "rig/Player"}, {"ref": "rig/MainCamera"}, ...
The scene generator (tools/content/make_game_scenes.py) writes what build()
returns, dressed with its looks, with the rest of the content; run it after
changing the rig here."""
import os
import sys

# The controls' layout and look come from the screens' look.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content"))
import dress  # noqa: E402
import look  # noqa: E402
import motion  # noqa: E402


def ref(i):
    return {"ref": i}


def call(target, component, operation, arg=None):
    c = {"target": ref(target), "component": component, "operation": operation}
    if arg is not None:
        c["arg"] = arg
    return c


def ui(name, ident, comps=(), active=True, children=None, pos=None):
    o = {"name": name, "id": ident, "active": active,
         "components": [{"type": "RectTransform"}] + list(comps)}
    if pos:
        o["position"] = pos
    if children:
        o["children"] = children
    return o


def button(name, ident, calls, active=True, pos=None):
    return ui(name, ident, [{"type": "Image"}, {"type": "Button", "fields": {"onClick": calls}}], active, pos=pos)


def vbutton(name, ident, which, active=True, pos=None):
    return ui(name, ident, [{"type": "Image"}, {"type": "VirtualButton", "fields": {"buttonName": which}}],
              active, pos=pos)


def stick(name, ident, pos):
    return ui(name, ident, [{"type": "Image"}, {"type": "VirtualJoystick", "fields": {"movementRange": 100}}],
              pos=pos)


def emitter(name, ident, active=True, collide=False, sound=None, rate=10, children=None, pos=None, damage=None,
            loop=False, autoplay=False, hit=None):
    f = {"playOnAwake": False, "rateOverTime": rate, "startLifetime": 1.5, "startSpeed": 60,
         "coneAngle": 1, "startSize": 0.1, "simulationSpace": 1, "maxParticles": 200}
    if collide:
        f.update({"collision": True, "collidesWith": 513})
    comps = [{"type": "ParticleSystem", "fields": f}]
    if damage is not None:
        bullet = {"damage": damage}
        if hit:
            bullet["hitEffect"] = ref(hit)
        comps.append({"type": GAME + "BulletScript", "fields": bullet})
    if sound:
        fields = {"clip": {"asset": sound}, "playOnAwake": autoplay, "loop": loop}
        if loop:
            fields["holdWithGame"] = True  # quiet while the game is held (paused, a panel)
        comps.append({"type": "AudioSource", "fields": fields})
    o = {"name": name, "id": ident, "active": active, "components": comps}
    if pos:
        o["position"] = pos
    o["children"] = children if children is not None else [{"name": "Trail"}]
    return o


def marker(name, ident, pos, rot=None, active=True, comps=None):
    o = {"name": name, "id": ident, "position": pos, "active": active}
    if rot:
        o["rotation"] = rot
    if comps:
        o["components"] = comps
    return o


GAME = "QEN_"  # the game whose rig is being written
GUNS = 4  # one model per gun of the gun selection


def player(p, two):
    pc = p + "PlayerController"
    plane = p + "PlaneController"
    # Each gun's shot sound sits on its muzzle flash; the emitter that fires it plays it.
    # Each gun model's muzzle flashes at the barrel's end of its look.
    guns = [dress.wear({"name": "Gun%d" % i, "active": False, "children": [
        dress.muzzle(emitter("Muzzle", "muzzle%d" % i, rate=30, children=[], sound="gun%d" % min(i, 2))),
        marker("GunPoint", "gunPoint%d" % i, [0, 0, 0.8])]}, dress.gun(i)) for i in range(GUNS)]
    robot = dress.wear({"name": "RobotBody", "id": "robotBody", "children": [
        dress.wear({"name": "UpperBody", "id": "upperBody", "position": [0, 1.2, 0], "children": [
            # The gun arm's shoulder joint: pointing ahead (its local angles
            # (0, 0, 0)) it aims, with the gun held under its fist.
            dress.wear({"name": "UpperArm", "id": "upperArm", "position": list(motion.ARM_PIVOT), "children": [
                {"name": "GunMesh", "id": "gunMesh", "position": [0, -0.13, 0.45], "children": guns}]},
                dress.robot_arm(p))]}, dress.robot_torso(p)),
        # Gun 0 has its own emitter and shot sound; the other guns share the second.
        dress.tracers(emitter("BulletEmitter0", "bullets0", collide=True, sound="gun0", pos=[0.35, 1.5, 0.9],
                              damage=4, hit="bulletImpact")),
        dress.tracers(emitter("BulletEmitter1", "bullets1", collide=True, sound="gun1", pos=[0.35, 1.5, 0.9],
                              damage=4, hit="bulletImpact")),
        marker("KickEffect", "kickEffect", [0, 0.5, 1], active=False),
        marker("PunchEffect", "punchEffect", [0, 1.3, 1], active=False),
        marker("StompObj", "stompObj", [0, 0.05, 0], active=False),
        marker("StompParticles", "stompParticles", [0, 0.05, 0], active=False),
    ]}, dress.robot_legs(p))
    # The shark's and the airplane's bodies move on their own animators
    # (the player's one runs only in robot form); their clips turn parts of
    # their looks, never the bodies, which the flight banks.
    # The shark's tail strokes sound while its body is shown.
    shark = {"name": "SharkBody", "id": "sharkBody", "active": False, "position": [0, 1, 0], "components": [
        {"type": "Animator", "fields": {"controller": {"asset": "RigSharkBody"}}},
        {"type": "AudioSource", "fields": {"clip": {"asset": "shark_swim"}, "playOnAwake": True, "loop": True,
                                           "holdWithGame": True}}]}
    dress.wear(shark, dress.shark("LookSharkSkin", "LookEye") + [dress.shark_gun("L"), dress.shark_gun("R")])
    # The plane form's two guns serve the shark and the airplane alike, so
    # they hang on the player, not on either body (the last children: the
    # bodies and markers keep their indices).
    # The left gun's sound runs while fire is held: both guns' shots.
    # Their tracers, and a flash at each (they have no gun model of their own).
    plane_guns = [
        emitter("GunLeft", "sharkGunLeft", collide=True, sound="shark_guns", loop=True, pos=[-0.6, 1, 1.2], damage=5,
                hit="bulletImpact"),
        emitter("GunRight", "sharkGunRight", collide=True, pos=[0.6, 1, 1.2], damage=5, hit="bulletImpact")]
    plane_guns = [dress.wear(dress.tracers(g), [dress.gun_flash()]) for g in plane_guns]
    children = [robot, shark]
    if two:
        # The jet sounds while the airplane body is shown, its pitch following the throttle.
        children.append(dress.wear({
            "name": "AirplaneBody", "id": "airplaneBody", "active": False, "position": [0, 1, 0],
            "components": [{"type": "Animator", "fields": {"controller": {"asset": "RigAirplaneBody"}}},
                           {"type": "AudioSource", "fields": {
                               "clip": {"asset": "jet"}, "loop": True, "playOnAwake": True, "pitch": 0,
                               "holdWithGame": True}}]}, dress.airplane()))
    children += [
        {"name": "CamPlaces", "children": [
            marker("Follow", "camPlace0", [0, 4, -8], [20, 0, 0]),
            marker("Aim", "camPlace1", [1.3, 2.5, -3.6], [8, 0, 0]),
            # Where the transformation camera's swing starts: behind the
            # player, wherever the player stands.
            marker("SwingStart", "swingStart", [0, 3, -6], [15, 0, 0])]},
        marker("DumyUperRotation", "dumyUper", [0, 1.5, 0]),
        marker("AimPivot", "aimPivot", [0, 1.5, 0], comps=None),
        marker("AimTilt", "aimTilt", [0, 1.5, 0]),
    ]
    if two:
        # Clear of the player's own capsule, pointing down: a bomb launched
        # there falls ahead of the robot's punch or below the airplane.
        children += [marker("BombSpawner0", "bombSpawn0", [-1, 3, 3], [90, 0, 0]),
                     marker("BombSpawner1", "bombSpawn1", [1, 3, 3], [90, 0, 0]),
                     marker("TransAnimPosition", "transAnim", [0, 1, 0])]
    children += plane_guns

    pc_fields = {
        "mainCam": ref("camera"), "touchPannal": ref("touchPanel"), "crossHair": ref("crossHair"),
        "gunMesh": ref("gunMesh"), "bullets": [ref("bullets0"), ref("bullets1")],
        "fireButton": ref("fireButton"), "stompButton": ref("stompButton"), "fireModeBtn": ref("fireModeButton"),
        "missileButton": ref("missileButton"), "playerUperBody": ref("upperBody"), "playerUperArm": ref("upperArm"),
        "dumyUperRotation": ref("dumyUper"), "camTargetObject": [ref("camPlace0"), ref("camPlace1")],
        "uperBodyRotation": [0, 0, 0], "uperArmRotation": [0, 0, 0], "planeBtn": ref("planeButton"),
        "kickBtn": ref("kickButton"), "punchBtn": ref("punchButton"), "robotControlles": ref("robotControls"),
        "planeControlles": ref("planeControls"), "camShakeBackSpeed": 8, "transformer": ref("transformer"),
        "disableControlles": [ref("stick"), ref("kickButton"), ref("punchButton"), ref("stompButton"),
                              ref("fireModeButton")] + ([ref("planeButton"), ref("planeOnlyButton")] if two else []),
        "stompSound": {"asset": "stomp"}, "punchSound": {"asset": "punch"}, "kickSound": {"asset": "kick"},
        "stompObj": ref("stompObj"), "stompParticles": ref("stompParticles"),
        "leftFootStep": {"asset": "robot_step"}, "rightFootStep": {"asset": "robot_step"}, "gunLocked": ref("gunLocked"),
        "roboPlayer": ref("robotBody"), "camScript": ref("swingCamera"), "KickEffect": ref("kickEffect"),
        "punchEffect": ref("punchEffect"), "tranformationsound": {"asset": "transform"},
        "missile": {"template": "PlayerMissile_" + p[:-1]},
    }
    plane_fields = {
        "enabled": False, "planeBody": ref("sharkBody"), "robotBtn": ref("robotButton"),
        "robotControlles": ref("robotControls"), "planeControlles": ref("planeControls"),
        "crossHair": ref("planeCrossHair"), "mainCam": ref("camera"),
        "bullets": [ref("sharkGunLeft"), ref("sharkGunRight")], "planeSlider": ref("throttle"),
        "transformer": ref("transformer"), "disableControlles": [ref("planeStick"), ref("throttle")],
        # The shark's own fire and missile buttons: a return lets go of these.
        "fireButton": ref("planeFire"), "missileButton": ref("planeMissile"),
        "fireAudio": ref("fireAudio"), "flyAudio": ref("flyAudio"), "waterImage": ref("waterImage"),
        "waterBubbles": ref("waterBubbles"), "robotModeBtn": ref("robotButton"), "camScript": ref("swingCamera"),
        "transformationsound": {"asset": "transform_rev"},
    }
    if two:
        pc_fields.update({"planeOnlyBtn": ref("planeOnlyButton"), "UIplaneControlles": ref("airplaneControls"),
                          "planeTransformer": ref("planeTransformer"), "bomb": {"template": "PlayerBomb_" + p[:-1]},
                          "bombSpwaner": [ref("bombSpawn0"), ref("bombSpawn1")],
                          "transAnimPosition": ref("transAnim")})
        plane_fields.update({"planeToRobotBtn": ref("planeToRobotButton"), "AirPlaneControlles": ref("airplaneControls"),
                             "planeTransformer": ref("planeTransformer"), "particlesEffectPlane": ref("thrustEffect"),
                             "jetSource": ref("airplaneBody"), "transAnimPosition": ref("transAnim")})
        plane_fields["disableControlles"] += [ref("airStick"), ref("airThrottle")]
    comps = [
        {"type": "Rigidbody", "fields": {"mass": 80, "freezeRotation": True, "interpolation": 1, "drag": 0.5}},
        {"type": "CapsuleCollider", "fields": {"radius": 0.5, "height": 2, "center": [0, 1, 0], "direction": 1}},
        {"type": "Animator", "fields": {"controller": {"asset": "RigRobot_" + p[:-1]}, "applyRootMotion": False}},
        # Its own clip plays through a transformation; foot steps and blows
        # play over it.
        {"type": "AudioSource", "fields": {"clip": {"asset": "morph"}, "playOnAwake": False}},
        {"type": "CharacterLocomotion", "fields": {"moveSpeed": 4}},
        {"type": "CharacterLocomotionInput", "fields": {"cameraTransform": ref("camera")}},
        {"type": pc, "fields": pc_fields},
        {"type": plane, "fields": plane_fields},
        {"type": p + "CamStats", "fields": {"distance": 8, "height": 4, "rotationDamping": 3, "heightDamping": 2}},
    ]
    if two:
        comps.append({"type": p + "SharkController"})
    # The player's own layer (8) is outside the aiming mask (layers 0 and 9),
    # so the aiming ray and the player's own bullets pass through its body;
    # everything else still meets it.
    return {"name": "Player", "id": "player", "tag": "Player", "layer": 8, "position": [0, 0.1, 0],
            "components": comps, "children": children}


def controls(p, two):
    pc, plane = p + "PlayerController", p + "PlaneController"
    shark_op = "SharkTransform" if two else "PlaneTransform"
    shark_calls = [call("player", pc, shark_op)]
    if two:
        shark_calls.append(call("player", plane, "ChangePlaneBody", ref("sharkBody")))
    robot = [
        stick("Joystick", "stick", [160, 160, 0]),
        button("KickButton", "kickButton", [call("player", pc, "Kick")], pos=[1000, 140, 0]),
        button("PunchButton", "punchButton", [call("player", pc, "Punch")], pos=[1120, 140, 0]),
        button("StompButton", "stompButton", [call("player", pc, "Stomping")], pos=[1120, 260, 0]),
        button("FireModeButton", "fireModeButton", [call("player", pc, "GroundShootingMode")], pos=[1000, 260, 0]),
        button("PlaneButton", "planeButton", shark_calls, pos=[1180, 620, 0]),
        vbutton("FireButton", "fireButton", "FireBullets", active=False, pos=[1150, 380, 0]),
        vbutton("MissileButton", "missileButton", "FireMissile", active=False, pos=[1030, 380, 0]),
        ui("TouchPanel", "touchPanel", [{"type": "Image"}, {"type": "TouchLookArea"}], active=False, pos=[640, 420, 0]),
        ui("CrossHair", "crossHair", [{"type": "Image"}], active=False, pos=[640, 360, 0]),
    ]
    if two:
        robot.insert(6, button("PlaneOnlyButton", "planeOnlyButton", [call("player", pc, "AirplaneTransform")],
                               pos=[1060, 620, 0]))
    slider_call = lambda: [call("player", plane, "PlaneForward")]
    shark = [
        stick("PlaneJoystick", "planeStick", [160, 160, 0]),
        ui("Throttle", "throttle", [{"type": "Slider", "fields": {"onValueChanged": slider_call()}}], pos=[1200, 200, 0]),
        vbutton("PlaneFire", "planeFire", "FireBullets", pos=[1080, 140, 0]),
        vbutton("PlaneMissile", "planeMissile", "FireMissile", pos=[960, 140, 0]),
        button("RobotButton", "robotButton", [call("player", plane, "RobotTransform")], active=False, pos=[1180, 620, 0]),
        ui("PlaneCrossHair", "planeCrossHair", [{"type": "Image"}], pos=[640, 360, 0]),
    ]
    if two:
        shark.append(button("GroundButton", "groundButton", [call("player", p + "SharkController", "ChangeGround")],
                            pos=[1060, 620, 0]))
    # Behind every control: drags that no control takes turn the aim helpers.
    aim_area = ui("AimArea", "aimArea", [{"type": "Image"}, {"type": p + "TouchAim", "fields": {
        "objectToRotateH": ref("aimPivot"), "objectToRotateV": ref("aimTilt")}}], pos=[640, 360, 0])
    groups = [aim_area, ui("RobotControls", "robotControls", children=robot),
              ui("PlaneControls", "planeControls", active=False, children=shark)]
    if two:
        air = [
            stick("AirJoystick", "airStick", [160, 160, 0]),
            ui("AirThrottle", "airThrottle", [{"type": "Slider", "fields": {"onValueChanged": slider_call()}}],
               pos=[1200, 200, 0]),
            vbutton("AirFire", "airFire", "FireBullets", pos=[1080, 140, 0]),
            button("BombButton", "bombButton", [call("player", pc, "BlastBomb")], pos=[960, 140, 0]),
            button("PlaneToRobotButton", "planeToRobotButton", [call("player", plane, "RobotTransformPlane")],
                   active=False, pos=[1180, 620, 0]),
            ui("AirCrossHair", "airCrossHair", [{"type": "Image"}], pos=[640, 360, 0]),
        ]
        groups.append(ui("AirplaneControls", "airplaneControls", active=False, children=air))
    groups.append(ui("WaterImage", "waterImage", [{"type": "Image"}], active=False))
    return {"name": "PlayerControls", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
            "children": groups}


def rig(p):
    two = p == "ZYR_"
    objects = [
        player(p, two),
        {"name": "MainCamera", "id": "camera", "tag": "MainCamera", "position": [0, 4, -8], "components": [
            {"type": "Camera", "fields": {"farClipPlane": 1000}},
            {"type": "AudioListener"},
            {"type": "FollowCamera", "fields": {"target": ref("player"), "distance": 8, "height": 4}},
            {"type": p + "CameraSmoothFollow", "fields": {"enabled": False, "target": ref("player")}},
            {"type": p + "InputControl"},
            {"type": p + "SmoothMouseLook", "fields": {"enabled": False}},
            {"type": p + "ShakeObject"},
        ], "children": [
            # Shown while the camera is under water: its sound with it.
            emitter("WaterBubbles", "waterBubbles", active=False, rate=20, children=[], pos=[0, 0, 2],
                    sound="underwater", loop=True, autoplay=True),
            {"name": "GunLocked", "id": "gunLocked", "components": [
                {"type": "AudioSource", "fields": {"clip": {"asset": "gun_mode"}, "playOnAwake": False}}]},
            {"name": "FireAudio", "id": "fireAudio", "components": [
                {"type": "AudioSource", "fields": {"clip": {"asset": "missile_launch"}, "playOnAwake": False}}]},
            {"name": "FlyAudio", "id": "flyAudio", "components": [
                {"type": "AudioSource", "fields": {"clip": {"asset": "rush"}, "playOnAwake": False, "loop": True,
                                                   "holdWithGame": True}}]},
        ]},
        {"name": "SwingCamera", "id": "swingCamera", "active": False, "components": [
            {"type": "Camera", "fields": {"depth": 1}},
            {"type": p + "RotateCam", "fields": {"target": ref("player"), "camPosition": ref("swingStart")}}]},
        # The transformation into the shark: a column and a halo of sparks, and
        # the robot folding into the shark.
        dress.wear({"name": "Transformer", "id": "transformer", "active": False, "components": [
            {"type": "Animator", "fields": {"controller": {"asset": "RigTransformer"}}}],
            "children": [dress.wear({"name": "Part0"}, dress.transform_column()),
                         dress.wear({"name": "Part1"}, [dress.group("Halo", dress.energy_ring("Spark", 1.8, 1.2, 12, 0.25))])]},
            dress.transform_swirl() + dress.morph_figures(p, "shark")),
    ]
    # Where a bullet of the player's guns strikes: the guns move it there and play it.
    objects.append({"name": "BulletImpact", "id": "bulletImpact", "components": [
        {"type": "ParticleSystem", "fields": {"playOnAwake": False, "looping": False, "duration": 0.15,
                                              "rateOverTime": 60, "startLifetime": 0.25, "startSpeed": 3,
                                              "coneAngle": 60, "startSize": 0.15, "maxParticles": 16}},
        {"type": "AudioSource", "fields": {"clip": {"asset": "impact"}, "playOnAwake": False, "spatialBlend": 1,
                                           "minDistance": 4, "maxDistance": 120}}]})
    if two:
        objects.append(dress.wear({"name": "PlaneTransformer", "id": "planeTransformer", "active": False, "components": [
            {"type": "Animator", "fields": {"controller": {"asset": "RigPlaneTransformer"}}}]},
            [dress.group("Halo", dress.energy_ring("Spark", 2.2, 0.0, 12, 0.25))] + dress.morph_figures(p, "plane")))
        objects.append(emitter("ThrustEffect", "thrustEffect", active=False, rate=40, children=[]))
    objects.append(controls(p, two))
    return {"object": {"name": "PlayerRig", "children": objects}}


def world_sound(clip, near, far, loop=False, pitch=1):
    f = {"clip": {"asset": clip}, "playOnAwake": True, "loop": loop, "spatialBlend": 1,
         "minDistance": near, "maxDistance": far}
    if loop:
        f["holdWithGame"] = True
    if pitch != 1:
        f["pitch"] = pitch
    return {"type": "AudioSource", "fields": f}


def projectile(name, p, mass, speed, gravity, radius, launched=True):
    # Flies off with one impulse along its forward axis and blows up at what
    # it strikes (MissileMover), or goes after its lifetime. Its roar flies
    # with it, over the launch sound it leaves with; a dropped one whistles lower.
    o = {"name": name, "components": [
        {"type": "Rigidbody", "fields": {"mass": mass, "useGravity": gravity}},
        {"type": "SphereCollider", "fields": {"radius": radius}},
        {"type": p + "MissileMover", "fields": {"Lifetime": 6, "Speed": speed, "damage": 30,
                                                "collisionEffect": {"template": "Smoke"}}},
        world_sound("missile_flight", 3, 80, loop=True, pitch=1 if launched else 0.6)]}
    if launched:
        o["children"] = [{"name": "Launch", "components": [world_sound("missile_launch", 4, 120)]}]
    # The missile's look, or the bomb's that the airplane and the punch drop.
    return {"object": dress.wear(o, dress.missile(1.0) if launched else dress.bomb())}


def robot_controller(p):
    stomp_events = [{"time": 0.6, "op": "StompHit"}]
    if p == "QEN_":
        stomp_events.append({"time": 0.6, "op": "SoundStomp"})
    trig = lambda name: {"param": name, "mode": "if"}
    back = [{"to": "Idle", "exitTime": 1, "duration": 0.1}]
    return {
        "parameters": [{"name": n, "type": "trigger"} for n in ("Dead", "Reborn", "kick", "Punch", "Stomp")] +
                      [{"name": n, "type": "float"} for n in ("Forward", "Turn", "WalkSpeed")] +
                      [{"name": n, "type": "flag"} for n in ("OnGround", "Aim", "Shoot")],
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "clip": "Idle", "transitions": [
                {"to": "Walk", "duration": 0.15, "conditions": [{"param": "Forward", "mode": "greater", "value": 0.1}]}]},
            {"name": "Walk", "clip": "Walk", "transitions": [
                {"to": "Idle", "duration": 0.15, "conditions": [{"param": "Forward", "mode": "less", "value": 0.1}]}]},
            {"name": "Kick", "clip": "Kick", "transitions": back},
            {"name": "Punch", "clip": "Punch", "transitions": back},
            {"name": "Stomp", "clip": "Stomp", "transitions": back},
            {"name": "Dead", "clip": "Fall", "transitions": [
                {"to": "Idle", "duration": 0.3, "conditions": [trig("Reborn")]}]},
        ],
        "anyState": [
            {"to": "Dead", "canTransitionToSelf": False, "conditions": [trig("Dead")]},
            {"to": "Kick", "canTransitionToSelf": False, "conditions": [trig("kick")]},
            {"to": "Punch", "canTransitionToSelf": False, "conditions": [trig("Punch")]},
            {"to": "Stomp", "canTransitionToSelf": False, "conditions": [trig("Stomp")]},
        ],
        "clips": {
            "Idle": {"length": 1.0, "loop": True, "tracks": motion.robot_clip_tracks("Idle", 1.0)},
            "Walk": {"length": 1.0, "loop": True, "tracks": motion.robot_clip_tracks("Walk", 1.0),
                     "events": [{"time": 0.25, "op": "LeftFoot"}, {"time": 0.75, "op": "RightFoot"}]},
            "Kick": {"length": 1.5, "loop": False, "tracks": motion.robot_clip_tracks("Kick", 1.5)},
            "Punch": {"length": 1.2, "loop": False, "tracks": motion.robot_clip_tracks("Punch", 1.2),
                      "events": [{"time": 0.5, "op": "PunchEffect"}]},
            "Stomp": {"length": 1.0, "loop": False, "tracks": motion.robot_clip_tracks("Stomp", 1.0),
                      "events": stomp_events},
            "Fall": {"length": 0.8, "loop": False, "tracks": motion.robot_clip_tracks("Fall", 0.8)},
        },
    }


def effect_controller(length, form):
    # Plays forward when shown; the trigger "Rev" plays it backwards.
    return {
        "parameters": [{"name": "Rev", "type": "trigger"}],
        "defaultState": "Forward",
        "states": [{"name": "Forward", "clip": "Morph"},
                   {"name": "Rev", "clip": "Morph", "speed": -1}],
        "anyState": [{"to": "Rev", "canTransitionToSelf": False, "conditions": [{"param": "Rev", "mode": "if"}]}],
        "clips": {"Morph": {"length": length, "loop": False, "tracks": motion.morph_tracks(length, form)}},
    }


def test_scene(p):
    def box(name, pos, size, rot=None, layer=None, tag=None, trigger=False, ident=None):
        o = {"name": name, "position": pos, "components": [
            {"type": "BoxCollider", "fields": {"size": size, "isTrigger": trigger}}]}
        if rot:
            o["rotation"] = rot
        if layer is not None:
            o["layer"] = layer
        if tag:
            o["tag"] = tag
        if ident:
            o["id"] = ident
        return o
    def dressed(o, look):
        return dress.wear(o, look(o))
    return {"objects": [
        {"template": "PlayerRig_" + p[:-1], "id": "rig"},
        dressed(box("Ground", [0, -0.5, 0], [400, 1, 400]), dress.ground),
        {"name": "Buildings", "children": [
            dressed(box("Building0", [0, 10, 30], [10, 20, 10]), dress.building),
            dressed(box("Building1", [-25, 6, 10], [8, 12, 8]), dress.building),
            dressed(box("Building2", [25, 8, -10], [10, 16, 10]), dress.building),
        ]},
        box("Wall", [12, 2, 0], [1, 4, 20]),
        box("Step", [0, 0.2, -10], [6, 0.4, 4]),
        box("Ramp", [-10, 0, -10], [4, 0.2, 10], rot=[-30, 0, 0]),
        dressed(box("Sea", [0, 5, 80], [60, 10, 60], layer=2, tag="seabound", trigger=True), dress.sea),
        {"name": "Targets", "children": [
            {"name": "Crate", "position": [4, 0.5, -4], "components": [
                {"type": "Rigidbody", "fields": {"mass": 10}},
                {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}}]},
        ]},
    ] + dress.scene_lights()}  # a sun and a sky


def build():
    """Everything the rig makes, for the scene generator to write:
    (templates as {"object": ...}, animator controllers as text, scenes),
    each by name."""
    global GAME
    templates, animation, scenes = {}, {}, {}
    for p in ("QEN_", "ZYR_"):
        GAME = p
        game = p[:-1]
        templates["PlayerMissile_%s" % game] = projectile("PlayerMissile", p, 1, 80, False, 0.2)
        if p == "ZYR_":  # game two's punch and airplane drop bombs
            templates["PlayerBomb_%s" % game] = projectile("PlayerBomb", p, 1, 2, True, 0.3, launched=False)
        templates["PlayerRig_%s" % game] = look.dress_rig(p, rig(p))
        animation["RigRobot_%s" % game] = motion.dumps(robot_controller(p))
        scenes["TestPlayer_%s" % game] = test_scene(p)
    animation.update({
        "RigTransformer": effect_controller(5.5, "shark"),
        "RigPlaneTransformer": effect_controller(1.4, "plane"),
        "RigSharkBody": motion.body_controller("Swim", 1.0, motion.swim_tracks("LookShark", 1.0)),
        "RigAirplaneBody": motion.body_controller("Fly", 2.0, motion.airplane_tracks(2.0)),
    })
    animation = {n: (c if isinstance(c, str) else motion.dumps(c)) for n, c in animation.items()}
    return templates, animation, scenes
