#!/usr/bin/env python3
"""Writes the app's scenes from one description: the app shell (consent,
loader, app menu) into assets/content, the folder the app starts from, and
both games' scenes into assets/games, the folder the build packs into the
games' content bundles. The two games stay alike where they should and differ
only where a game's prefix, texts or layout say so. Run it after changing a
layout here; the written files are committed as the content sources."""
import json
import math
import os
import struct
import sys

import dress
import levels
import look
import motion
import faces as faces_png
import control_sprites

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "sound"), ("..", "rig"), ("..", "..", "tests", "apps", "twinform")):
    sys.path.insert(0, os.path.join(HERE, *folder))
import make_sounds  # noqa: E402
import make_player_rig  # noqa: E402
import look_check  # noqa: E402

ASSETS = os.path.join(HERE, "..", "..", "assets")
SHELL = os.path.join(ASSETS, "content")
GAMES_ROOT = os.path.join(ASSETS, "games")
CHECK_ROOT = os.path.join(HERE, "..", "..", "tests", "data", "look")

GAMES = {
    "QEN_": {
        "title": "Qenmara",
        "missions": [
            "Soldiers hold the harbour road. Clear every one of them before the clock runs out.",
            "Three cars carry stolen fuel through the old town. Wreck them all and burst the fuel barrels.",
            "A dragon circles the bay and a shark hunts below it. Bring both down before the docks burn.",
        ],
        "story": "The city sleeps under a grey sky. Somewhere in the harbour a machine wakes.",
    },
    "ZYR_": {
        "title": "Zyrvane",
        "missions": [
            "Barrel stacks line the canal. Burst every group before the patrol returns.",
            "A hostile shark hunts the bay while two smugglers' cars wait on the quay. End the hunt and wreck the cars.",
            "Armed soldiers and their dragon guard the bridge towers. Take the towers back.",
        ],
        "story": "The sea rose over Zyrvane's lower streets. Only a shark that thinks can reach them now.",
    },
}


# The robot's states as far as level play drives them: "Dead" on the fatal
# hit, "Reborn" from the health reward.
PLAYER_CONTROLLER = {
    "parameters": [{"name": "Dead", "type": "trigger"}, {"name": "Reborn", "type": "trigger"},
                   {"name": "WalkSpeed", "type": "float"}],
    "defaultState": "Idle",
    "states": [
        {"name": "Idle", "clip": "Idle"},
        {"name": "Dead", "clip": "Fall",
         "transitions": [{"to": "Idle", "duration": 0.3, "conditions": [{"param": "Reborn", "mode": "if"}]}]},
    ],
    "anyState": [{"to": "Dead", "canTransitionToSelf": False, "conditions": [{"param": "Dead", "mode": "if"}]}],
    "clips": {
        "Idle": {"length": 1.0, "loop": True, "tracks": []},
        "Fall": {"length": 0.8, "loop": False, "tracks": []},
    },
}


def trig(name):
    return {"name": name, "type": "trigger"}


def flag(name):
    return {"name": name, "type": "bool"}


def when(param, mode="if"):
    return {"param": param, "mode": mode}


# Soldiers: idle, the shooting pose ("Shoot"), the walk whose "WalkSpeed"
# curve moves the figure by root motion, firing on the spot ("Fire") and
# the fall ("Dead").
SOLDIER_CONTROLLER = {
    "parameters": [flag("Shoot"), flag("Fire"), {"name": "WalkSpeed", "type": "float"}, trig("Dead")],
    "defaultState": "Idle",
    "states": [
        {"name": "Idle", "clip": "Idle", "transitions": [
            {"to": "Aim", "duration": 0.2, "conditions": [when("Shoot")]}]},
        {"name": "Aim", "clip": "Aim", "transitions": [
            {"to": "Idle", "duration": 0.2, "conditions": [when("Shoot", "ifNot")]},
            {"to": "Fire", "duration": 0.1, "conditions": [when("Fire")]}]},
        {"name": "Fire", "clip": "Fire", "transitions": [
            {"to": "Aim", "duration": 0.1, "conditions": [when("Fire", "ifNot")]}]},
        {"name": "Dead", "clip": "Fall"},
    ],
    "anyState": [{"to": "Dead", "canTransitionToSelf": False, "conditions": [when("Dead")]}],
    "clips": {
        "Idle": {"length": 1.0, "loop": True, "tracks": [], "curves": {"WalkSpeed": [[0, 0], [1, 0]]}},
        "Aim": {"length": 1.0, "loop": True, "tracks": [], "curves": {"WalkSpeed": [[0, 0], [1, 0]]}},
        "Fire": {"length": 0.5, "loop": True, "tracks": [], "curves": {"WalkSpeed": [[0, 0], [0.5, 0]]}},
        "Fall": {"length": 1.0, "loop": False, "tracks": [], "curves": {"WalkSpeed": [[0, 0], [1, 0]]}},
    },
}

# Dragons: hovering, flying at the player ("fly") and attacking ("attack"),
# whose clip breathes fire and fires the bazooka through animation events.
DRAGON_CONTROLLER = {
    "parameters": [trig("fly"), trig("attack")],
    "defaultState": "Hover",
    "states": [
        {"name": "Hover", "clip": "Hover"},
        {"name": "Fly", "clip": "Fly"},
        {"name": "Attack", "clip": "Attack"},
    ],
    "anyState": [
        {"to": "Fly", "duration": 0.2, "canTransitionToSelf": False, "conditions": [when("fly")]},
        {"to": "Attack", "duration": 0.2, "canTransitionToSelf": False, "conditions": [when("attack")]},
    ],
    "clips": {
        "Hover": {"length": 1.0, "loop": True, "tracks": []},
        "Fly": {"length": 1.0, "loop": True, "tracks": [], "events": [{"time": 0.1, "op": "DisableFire"}]},
        "Attack": {"length": 3.0, "loop": True, "tracks": [], "events": [
            {"time": 0.5, "op": "EnableFire"}, {"time": 1.5, "op": "DisableFire"},
            {"time": 2.0, "op": "FireMissile"}]},
    },
}

# The hostile shark swims; "isRun" makes it dash.
SHARK_CONTROLLER = {
    "parameters": [flag("isRun")],
    "defaultState": "Swim",
    "states": [
        {"name": "Swim", "clip": "Swim", "transitions": [
            {"to": "Dash", "duration": 0.2, "conditions": [when("isRun")]}]},
        {"name": "Dash", "clip": "Dash", "transitions": [
            {"to": "Swim", "duration": 0.2, "conditions": [when("isRun", "ifNot")]}]},
    ],
    "clips": {"Swim": {"length": 1.2, "loop": True, "tracks": []},
              "Dash": {"length": 0.6, "loop": True, "tracks": []}},
}

# Civilians walk with footfalls, run when scared ("isRun") and fall ("Dead").
CIVILIAN_CONTROLLER = {
    "parameters": [flag("isRun"), trig("Dead")],
    "defaultState": "Walk",
    "states": [
        {"name": "Walk", "clip": "Walk", "transitions": [
            {"to": "Run", "duration": 0.15, "conditions": [when("isRun")]}]},
        {"name": "Run", "clip": "Run", "transitions": [
            {"to": "Walk", "duration": 0.3, "conditions": [when("isRun", "ifNot")]}]},
        {"name": "Dead", "clip": "Fall"},
    ],
    "anyState": [{"to": "Dead", "canTransitionToSelf": False, "conditions": [when("Dead")]}],
    "clips": {
        "Walk": {"length": 1.0, "loop": True, "tracks": [], "events": [
            {"time": 0.25, "op": "LeftFoot"}, {"time": 0.75, "op": "RightFoot"}]},
        "Run": {"length": 0.6, "loop": True, "tracks": [], "events": [
            {"time": 0.15, "op": "LeftFoot"}, {"time": 0.45, "op": "RightFoot"}]},
        "Fall": {"length": 1.0, "loop": False, "tracks": []},
    },
}

CONTROLLERS = {"PlayerRobot": PLAYER_CONTROLLER, "Soldier": SOLDIER_CONTROLLER, "Dragon": DRAGON_CONTROLLER,
               "Shark": SHARK_CONTROLLER, "Civilian": CIVILIAN_CONTROLLER,
               # The soldier's machine for soldiers that may walk: only its clips move otherwise.
               "SoldierWalker": SOLDIER_CONTROLLER}


def ref(i):
    return {"ref": i}


def call(target, component, operation, arg=None):
    c = {"target": ref(target), "component": component, "operation": operation}
    if arg is not None:
        c["arg"] = arg
    return c


def button(name, ident, calls, active=True, interactable=True):
    o = {"name": name, "id": ident, "active": active,
         "components": [{"type": "RectTransform"}, {"type": "Image"},
                        {"type": "Button", "fields": {"onClick": calls, "interactable": interactable}}]}
    return o


def text(name, ident, value="", active=True):
    return {"name": name, "id": ident, "active": active,
            "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": value}}]}


def image(name, ident, fill=1.0, active=True, children=None):
    o = {"name": name, "id": ident, "active": active,
         "components": [{"type": "RectTransform"},
                        {"type": "Image", "fields": {"fillAmount": fill, "imageType": 3}}]}
    if children:
        o["children"] = children
    return o


def panel(name, ident, children, active=False):
    return {"name": name, "id": ident, "active": active,
            "components": [{"type": "RectTransform"}, {"type": "Image"}], "children": children}


def source(name, ident, clip=None, loop=False, play=False):
    f = {"loop": loop, "playOnAwake": play}
    if clip:
        f["clip"] = {"asset": clip}
    return {"name": name, "id": ident, "components": [{"type": "AudioSource", "fields": f}]}


def host_objects():
    # Every scene that sends holds a sender; the receiver lives in the app
    # menu only and survives from there.
    return [{"name": "HostBridge", "components": [{"type": "SendMsgAndroidUtil"}]}]


def consent_scene():
    c = "ConsentScript"
    return {"objects": [
        {"name": "Consent", "id": "consent", "components": [{"type": c, "fields": {"nextSceneIndex": 1}}],
         "children": [panel("Dialog", "dialog", [
             text("Message", "message", "We use your data to run the game and show ads. Please read and accept."),
             button("Privacy", "privacy", [call("consent", c, "openPrivacyPolicy")]),
             button("Terms", "terms", [call("consent", c, "openTermPolicy")]),
             button("Accept", "accept", [call("consent", c, "Yes")]),
             button("Decline", "decline", [call("consent", c, "No")]),
         ])]},
    ]}


def slider(name, ident, value=0.0, active=True):
    return {"name": name, "id": ident, "active": active,
            "components": [{"type": "RectTransform"}, {"type": "Slider", "fields": {"value": value}}]}


LOADER_INSTRUCTIONS = [
    "Qenmara: drag on the left of the screen to steer, tap the right to fire.",
    "Clear every group of a mission before its timer runs out.",
    "Coins from missions buy gun and health upgrades between levels.",
]


def loader_scene():
    # Starts its chain by itself (loadOnStart): the first start has no button to wait for.
    return {"objects": [
        {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
            text("Title", "title", "Twinform"),
            text("Disclaimer", "disclaimer", "Both games are works of fiction."),
            text("Instruction", "showText", ""),
            image("LoadingBar", "fillBar", 0.0),
            slider("DownloadProgress", "progressSlider", active=False),
            panel("DownloadingPanel", "downloadingPanel", [
                {"name": "Status", "components": [
                    {"type": "RectTransform"}, {"type": "Text", "fields": {"text": ""}},
                    {"type": "DownloadingText", "fields": {"Downloading": ref("downloadingStatus")}}],
                 "id": "downloadingStatus"}]),
            panel("InternetCheckPanel", "internetCheckPanel", [text("Message", "noNetText", "No network")]),
        ]},
        {"name": "Loader", "components": [{"type": "AssetsLoadingScript", "fields": {
            "Instructions": LOADER_INSTRUCTIONS, "ShowText": ref("showText"), "FillBar": ref("fillBar"),
            "Disclaimer": ref("disclaimer"), "dlcUrl": "", "sceneName": "MainMenu",
            "downloadingPanel": ref("downloadingPanel"), "internetCheckPanel": ref("internetCheckPanel"),
            "progressSlider": ref("progressSlider"), "loadOnStart": True}}]},
    ]}


def launch_button(name, ident, cls, next_scene, calls, faces):
    b = button(name, ident, calls)
    available, download = faces
    b["components"].append({"type": cls, "fields": {
        "availableImage": {"asset": available}, "downloadImage": {"asset": download},
        "dlcUrl": "", "nextSceneName": next_scene, "loading": ref("loadingPanel"),
        "progressSlider": ref("loadingBar"), "loadingText": ref("loadingText"),
        "internetPanel": ref("internetPanel"), "percentageText": ref("percentageText")}})
    return b


def app_menu_scene():
    row_template = {"name": "RowTemplate", "id": "rowTemplate", "active": False, "components": [
        {"type": "RectTransform"}, {"type": "Image"},
        {"type": "DLC", "fields": {
            "backGround": ref("rowTemplate"), "nameText": ref("rowName"), "progressBar": ref("rowBar"),
            "downloadButton": ref("rowDownload"),
            "availableColor": [0.85, 0.85, 0.85, 1.0], "downloadedColor": [0.55, 0.85, 0.55, 1.0]}}],
        "children": [
            text("Name", "rowName", ""),
            slider("Progress", "rowBar"),
            button("Download", "rowDownload", [call("rowTemplate", "DLC", "Download")]),
        ]}
    scene_template = button("SceneTemplate", "sceneTemplate", [], active=False)
    scene_template["children"] = [text("Label", "sceneLabel", "")]
    library = panel("LibraryPanel", "libraryPanel", [
        # Rows and scene buttons are made at run time: stacked, not on top of each other.
        {"name": "Rows", "id": "rows", "components": [{"type": "RectTransform"},
                                                      {"type": "VerticalLayoutGroup"}]},
        {"name": "Scenes", "id": "scenes", "components": [{"type": "RectTransform"},
                                                          {"type": "VerticalLayoutGroup"}]},
        row_template, scene_template,
        button("ShowScenes", "showScenes", [call("libraryPanel", "DLCLibrary", "ShowScenes")]),
        button("ShowBundles", "showBundles", [call("libraryPanel", "DLCLibrary", "ShowDLC")]),
        button("Close", "closeLibrary", [call("menu", "PanelSwitch", "Close", ref("libraryPanel"))]),
    ])
    library["components"].append({"type": "DLCLibrary", "fields": {
        "dlcListUrl": "", "dlcRootContainer": ref("rows"), "dlcTemplate": ref("rowTemplate"),
        "sceneContainer": ref("scenes"), "sceneTemplate": ref("sceneTemplate")}})
    return {"objects": [
        {"name": "AppMenu", "id": "menu", "components": [
            {"type": "MM"},
            {"type": "AudioSource", "fields": {"clip": {"asset": "click"}, "playOnAwake": False}},
            {"type": "SceneButton"}, {"type": "PanelSwitch"},
            # Game two's face and click depend on whether its bundle is downloaded.
            {"type": "StartCalls", "fields": {"calls": [call("gameTwo", "DLCButton", "SetDownloadIamge")]}}]},
        {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
            # The start-up loader has loaded game one's bundle already.
            launch_button("GameOne", "gameOne", "DLCButtonActionOnStartUp", "QEN_MainMenu",
                          [call("menu", "MM", "PlaySound"), call("gameOne", "DLCButtonActionOnStartUp", "onPlay")],
                          ("GameOneFace", "GameOneDownloadFace")),
            # onPlay tells the host and opens the game once its bundle is in; the
            # bundle's load (or download) is the click SetDownloadIamge adds.
            launch_button("GameTwo", "gameTwo", "DLCButton", "ZYR_MainMenu",
                          [call("menu", "MM", "PlaySound"), call("gameTwo", "DLCButton", "onPlay")],
                          ("GameTwoFace", "GameTwoDownloadFace")),
            button("MoreGames", "moreGames", [call("menu", "MM", "MoreGames")]),
            button("RateUs", "rateUs", [call("menu", "MM", "RateUs")]),
            button("Library", "openLibrary", [call("menu", "PanelSwitch", "Open", ref("libraryPanel"))]),
            panel("LoadingPanel", "loadingPanel", [
                slider("LoadingBar", "loadingBar"),
                text("LoadingText", "loadingText", ""),
                text("Percentage", "percentageText", "0%"),
                {"name": "Status", "id": "loadingStatus", "components": [
                    {"type": "RectTransform"}, {"type": "Text", "fields": {"text": ""}},
                    {"type": "DownloadingText", "fields": {"Downloading": ref("loadingStatus")}}]},
            ]),
            panel("InternetPanel", "internetPanel", [text("Message", "internetText", "No network")]),
            library,
        ]},
        {"name": "HostBridge", "components": [{"type": "SendMsgAndroidUtil"}]},
        {"name": "AndroidReceiver", "components": [{"type": "ReciveAndroidMsgUtil"}]},
    ]}


def play_scene(p, g, free_kill=False):
    ui = p + "UIManager1"
    gm = p + "GameManager"
    game_one = p == "QEN_"
    missions = [] if free_kill else g["missions"]
    start_points = []
    for i, desc in enumerate(missions):
        start_points.append(dress.wear({
            "name": "MissionStart%d" % i, "layer": 2, "position": [20.0 * (i + 1), 0, 15.0 * i],
            "components": [
                {"type": p + "StartMission", "fields": {"missionText": desc, "missionNumb": i}},
                {"type": "SphereCollider", "fields": {"isTrigger": True, "radius": 2.5}},
                {"type": "MinimapItem"},
            ]}, dress.beacon()))
    # The level itself (city, traffic, targets) comes from the game's layout.
    level_objects, groups, _ = levels.level(p, p + ("FreeKillMode" if free_kill else "GamePlay"))
    dragon = "dragon"

    d = ref("director")

    def uicall(op, arg=None):
        return call("director", ui, op, arg)

    hud = [
        text("CoinsText", "coins", "0"),
        image("HealthBar", "healthBar", 1.0),
        image("TimeBar", "timeBar", 1.0),
        button("PauseButton", "pauseBtn", [uicall("PauseGame")]),
        button("UpgradeGun", "upgradeGun", [uicall("gunUpgrade")]),
        button("UpgradeHealth", "upgradeHealth", [uicall("healthUpgrade")]),
        button("CoinsVideo", "coinsVideo", [uicall("ShowRewardedVideoForCoins")]),
        button("MoreTime", "moreTimeBtn", [uicall("ShowTimePopUp")]),
        button("MoreHealth", "moreHealthBtn", [uicall("ShowHealthPopUp")]),
        text("Notice", "notice", "", active=False),
    ]
    # The map of what is around the player, on the right under the coins.
    hud.append({"name": "Minimap", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
                                             "sizeDelta": [200, 200], "anchoredPosition": [-24, -190]}},
        {"type": "Minimap", "fields": {"player": ref(levels.PLAYER), "radius": 80}}]})
    hud += [image("GunLevel%d" % i, "gunLevel%d" % i, 1.0, active=False) for i in range(3)]
    hud += [image("HealthLevel%d" % i, "healthLevel%d" % i, 1.0, active=False) for i in range(3)]
    controls = panel("Controls", "controls", [
        {"name": "FireBullets", "id": "fireBullets",
         "components": [{"type": "RectTransform"}, {"type": "Image"},
                        {"type": "VirtualButton", "fields": {"buttonName": "FireBullets"}}]},
        {"name": "FireMissile", "id": "fireMissile",
         "components": [{"type": "RectTransform"}, {"type": "Image"},
                        {"type": "VirtualButton", "fields": {"buttonName": "FireMissile"}}]},
    ], active=True)
    not_enough = "NoCoin" if game_one else "NotEnoughCash"
    popup_children = [text("Message", "notEnoughText", "Not enough coins")]
    if game_one:
        # Game one's director has no Close: the popup closes itself.
        popup_children.append(button("Close", "closeNotEnough", [call("notEnough", "PanelSwitch", "Close", {"ref": "notEnough"})]))
    else:
        popup_children.append(button("Close", "closeNotEnough", [call("director", ui, "Close", {"ref": "notEnough"})]))
    not_enough_popup = panel(not_enough, "notEnough", popup_children)
    if game_one:
        not_enough_popup["components"].append({"type": "PanelSwitch"})
    panels = [
        panel("MissionDialog", "missionDialog", [
            text("MissionText", "missionText", ""),
            panel("Buttons", "missionButtons", [
                button("StartButton", "startMission", [call("director", gm, "StartMission")]),
                button("CloseButton", "closeMission", [call("director", gm, "DeActiveMissionDailog")]),
            ]),
        ]),
        panel("LoadingDialog", "loading", [text("Label", "loadingLabel", "Loading...")]),
        panel("PauseDialog", "pause", [
            button("Resume", "resume", [uicall("ResumeGame")]),
            button("Restart", "restartFromPause", [uicall("RestartGame")]),
            button("MainMenu", "menuFromPause", [uicall("MainMenu1")]),
            button("FreeKill", "freeKill", [uicall("FreeKillRestart")]),
        ] + ([button("AppMenu", "appMenu", [uicall("Main1")])] if game_one else [])),
        panel("LoseDialog", "lose", [
            button("Restart", "restartFromLose", [uicall("RestartGame")]),
            button("MainMenu", "menuFromLose", [uicall("MainMenu1")]),
        ]),
        panel("WinDialog", "win", [
            text("LevelCash", "levelCash", "0"),
            button("NextLevel", "nextLevel", [uicall("UnlockNextLevel"), uicall("NextLevel")]),
            button("MainMenu", "menuFromWin", [uicall("MainMenu1")]),
        ]),
        panel("HelpDialog", "help", [button("OK", "helpOk", [uicall("HelpOK")])]),
        panel("StoryDialog", "story", [text("Story", "storyText", g["story"]),
                                       button("OK", "storyOk", [uicall("StoryOK")])]),
        panel("MoreTimeDialog", "moreTime", [
            button("Watch", "watchForTime", [uicall("ShowRewardedVideoForTime")]),
            button("No", "noTime", [uicall("RewardedVideoNo")]),
        ]),
        panel("MoreHealthDialog", "moreHealth", [
            button("Watch", "watchForHealth", [uicall("ShowRewardedVideoForHealth")]),
            button("No", "noHealth", [uicall("RewardedVideoNo")]),
        ]),
        not_enough_popup,
    ]
    ui_fields = {
        "LoadingDailog": ref("loading"), "pauseDailog": ref("pause"), "gameLoseDailog": ref("lose"),
        "gameWinDailog": ref("win"), "helpDailog": ref("help"), "storyDailog": ref("story"),
        "moreTimeDailog": ref("moreTime"), "moreHealthDailog": ref("moreHealth"),
        "upgradeBtnHealth": ref("upgradeHealth"), "upgradeBtnShoot": ref("upgradeGun"),
        "gameWin": {"asset": "win"}, "gameLose": {"asset": "lose"},
        "stopAudios": [ref("music"), ref("ambience"), ref("engineHum"), ref("dragonRoar")],
        "coinsText": ref("coins"),
        "gunLevels": [ref("gunLevel%d" % i) for i in range(3)],
        "healthLevels": [ref("healthLevel%d" % i) for i in range(3)],
        "buyUpgrade": {"asset": "buy"}, "notEnoughMoney": {"asset": "refuse"},
        "pauseAudio": ref("pauseAudio"), "Dragon": ref(dragon), "levelCash": ref("levelCash"),
        "HealthBar": ref("healthBar"), "timeBar": ref("timeBar"), "player": ref(levels.PLAYER),
        ("NoCoin" if game_one else "notEnoughCash"): ref("notEnough"),
        "loseReason": ref("lose/Reason"), "notice": ref("notice"),
    }
    gm_fields = {
        "spawnPoints": ref("spawnPoints"), "player": ref(levels.PLAYER), "playerHealth": 100, "totalHealth": 100,
        "playerHealthSlider": ref("healthBar"), "mainCam": ref("rig/MainCamera"),
        "disableControlles": [ref("controls"), ref("rig/PlayerControls")], "missionDailog": ref("missionDialog"),
        "missionText": ref("missionText"), "missionStartPoints": ref("startPoints"),
        "blast": {"template": "Blast"},
        "objectives": [ref(gr["id"]) for gr in groups],
        "disableFireControlles": [ref("fireBullets"), ref("fireMissile")] + [
            ref("rig/PlayerControls/" + b) for b in ("RobotControls/FireButton", "RobotControls/MissileButton",
                                                     "PlaneControls/PlaneFire", "PlaneControls/PlaneMissile")], "disableShoot": [],
        "source": ref("tickSource"), "tick": {"asset": "tick"}, "Buttons": ref("missionButtons"),
    }
    ground = {"name": "Ground", "components": [
        {"type": "BoxCollider", "fields": {"size": [400, 1, 400], "center": [0, -0.5, 0]}},
        # The playable area is the ground's extent: walls around it, a lid, and a way back.
        {"type": p + "WorldEdge", "fields": {"player": ref(levels.PLAYER), "spawnPoints": ref("spawnPoints")}}]}
    dress.wear(ground, dress.ground(ground))
    objects = [
        {"name": "Director", "id": "director", "components": [
            {"type": gm, "fields": gm_fields},
            {"type": p + "Timer", "fields": {"timeImg": ref("timeBar")}},
            {"type": ui, "fields": ui_fields},
            {"type": "AudioSource", "fields": {"clip": {"asset": "click"}, "playOnAwake": False}},
        ]},
        source("TickSource", "tickSource"),
        source("PauseAudio", "pauseAudio", "click"),
        {"name": "Audio", "children": [
            source("Music", "music", "music", loop=True, play=True),
            source("Ambience", "ambience", "ambience", loop=True, play=True),
            source("EngineHum", "engineHum", "ambience", loop=True),
            source("DragonRoar", "dragonRoar", "roar", loop=True),
        ]},
        ground,
        {"name": "SpawnPoints", "id": "spawnPoints", "children": [
            {"name": "Spawn%d" % i, "position": [10.0 * i, 0.1, -10.0 * i], "rotation": [0, 45.0 * i, 0]}
            for i in range(4)]},
        # The player with all its forms, its cameras and its controls.
        {"template": "PlayerRig_" + p[:-1], "id": "rig"},
        {"name": "MissionStartPoints", "id": "startPoints", "children": start_points},
        {"name": "Objectives", "children": groups},
    ] + level_objects + [
        {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
         "children": [controls, panel("HUD", "hud", hud, active=True)] + panels},
    ] + host_objects()
    return {"objects": objects}


def main_menu(p, g):
    mm = p + "MainMenu"
    return {"objects": [
        {"name": "Menu", "id": "menu", "components": [
            {"type": mm, "fields": {"LoadingDailog": ref("loading"), "startBtnSound": {"asset": "start"},
                                   "loadingSlider": ref("loadingBar")}},
            {"type": "AudioSource", "fields": {"clip": {"asset": "click"}, "playOnAwake": False}},
            {"type": "SceneButton"},
        ]},
        {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
            text("Title", "title", g["title"]),
            button("PlayButton", "play", [call("menu", mm, "PlayButton")]),
            button("GunsButton", "guns", [call("menu", "SceneButton", "LoadScene", p + "GunSelection")]),
            button("MoreGames", "moreGames", [call("menu", mm, "MoreGamesButton")]),
            button("RateUs", "rateUs", [call("menu", mm, "RateUsButton")]),
            panel("LoadingDialog", "loading", [image("LoadingBar", "loadingBar", 0.0)]),
        ]},
    ] + host_objects()}


def gun_selection(p, g):
    gs = p + "GunSelection"
    guns = []
    for n, (locked, price) in enumerate([(False, 0), (True, 2), (True, 2.5)], start=1):
        guns.append({"name": "Gun%d" % n, "id": "gun%d" % n, "active": False,
                     "components": [{"type": p + "GunAttributes",
                                     "fields": {"gunNumb": n, "locked": locked, "price": price}}]})

    def gcall(op):
        return [call("screen", gs, op)]

    return {"objects": [
        {"name": "Guns", "children": guns},
        {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
            button("Left", "left", gcall("LeftButton"), interactable=False),
            button("Right", "right", gcall("RightButton")),
            button("Buy", "buy", gcall("UnlockGunViaMoney"), active=False),
            button("Select", "select", gcall("SelectGun")),
            button("Back", "back", gcall("BackButton")),
            text("Price", "price", ""),
            panel("LoadingDialog", "loading", [text("Label", "loadingLabel", "Loading...")]),
        ]},
        {"name": "GunSelection", "id": "screen", "components": [
            {"type": gs, "fields": {"guns": [ref("gun1"), ref("gun2"), ref("gun3")],
                                   "leftButton": ref("left"), "rightButton": ref("right"),
                                   "buyBtn": ref("buy"), "selectButton": ref("select"),
                                   "priceText": ref("price"), "LoadingDailog": ref("loading")}},
            {"type": "AudioSource", "fields": {"clip": {"asset": "click"}, "playOnAwake": False}},
        ]},
    ]}


def story(p, g):
    return {"objects": [
        {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
         "children": [text("StoryText", "storyText", "")]},
        source("Tick", "tickSource"),
        {"name": "Story", "components": [
            {"type": p + "TextMove", "fields": {"storyTextBox": ref("storyText"), "textContent": g["story"],
                                               "source": ref("tickSource"), "tick": {"asset": "tick"}}},
        ]},
    ]}


def transition(p, g):
    # A title card that returns to the app menu (build index 2).
    return {"objects": [
        {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
         "children": [text("Title", "title", g["title"])]},
        {"name": "Transition", "components": [
            {"type": p + "StartNextScene", "fields": {"mNextScene": 2, "mPlaySceneInSeconds": 6}}]},
    ]}


class Output:
    """The files of one run, each written once at the end, by folder ("content",
    "games", "look") and path under it; the JSON ones are kept as data too,
    for the checks that run before anything is written."""

    def __init__(self, roots):
        self.roots = roots
        self.texts = {}
        self.data = {}

    def folder(self, root, sub):
        path = os.path.join(self.roots[root], sub)
        os.makedirs(path, exist_ok=True)
        return path

    def json(self, root, rel, data, **kw):
        self.data[(root, rel)] = data
        self.texts[(root, rel)] = json.dumps(data, **kw) + "\n"

    def text(self, root, rel, text):
        self.texts[(root, rel)] = text

    def load(self, root):
        """Reads a JSON file of this run by its path, as the checks ask."""
        return lambda rel: self.data[(root, rel)] if (root, rel) in self.data else json.loads(self.texts[(root, rel)])

    def write(self):
        for (root, rel), text in sorted(self.texts.items()):
            path = os.path.join(self.roots[root], rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() == text:
                        continue
            except OSError:
                pass
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)


# Every sound is made by tools/sound/make_sounds.py.
SOUNDS = list(make_sounds.SOUNDS)
SHELL_SOUNDS = ["click"]


def game_scenes():
    """Every scene of both games, by name, before its look."""
    scenes = {}
    for p, g in GAMES.items():
        scenes[p + "GamePlay"] = play_scene(p, g)
        scenes[p + "FreeKillMode"] = play_scene(p, g, free_kill=True)
        scenes[p + "MainMenu"] = main_menu(p, g)
        scenes[p + "GunSelection"] = gun_selection(p, g)
        scenes[p + "Story"] = story(p, g)
        scenes[p + "Intro"] = transition(p, g)
    scenes = {n: look.dress(n, data) for n, data in scenes.items()}
    # After the screens' look: the play scenes' sun and sky, the gun
    # selection's models (after each gun's name card) and its stage (a camera
    # and lights for the guns it shows).
    for p in GAMES:
        for kind in ("GamePlay", "FreeKillMode"):
            scenes[p + kind]["objects"] += dress.scene_lights()
        selection = scenes[p + "GunSelection"]["objects"]
        guns = next(o for o in selection if o["name"] == "Guns")["children"]
        for n, gun in enumerate(guns, start=1):
            dress.wear(gun, dress.showcase(n))
        selection += dress.stage_look(p)
    return scenes


def main(argv):
    """make_game_scenes.py [--out FOLDER]: writes into the repository's
    folders, or with --out into FOLDER/content, FOLDER/games and FOLDER/look
    (the reproducibility test compares those with the committed files)."""
    if len(argv) == 3 and argv[1] == "--out":
        out = os.path.abspath(argv[2])
        roots = {"content": os.path.join(out, "content"), "games": os.path.join(out, "games"),
                 "look": os.path.join(out, "look")}
    elif len(argv) == 1:
        roots = {"content": SHELL, "games": GAMES_ROOT, "look": CHECK_ROOT}
    else:
        print("usage: make_game_scenes.py [--out FOLDER]", file=sys.stderr)
        return 2
    out = Output(roots)

    # The app shell: what the app starts from before any bundle is there.
    for name, data in (("Consent", consent_scene()), ("Loader", loader_scene()), ("AppMenu", app_menu_scene())):
        out.json("content", "scenes/%s.json" % name, look.dress(name, data), indent=1, ensure_ascii=False)
    out.json("content", "build.json", {"scenes": ["Consent", "Loader", "AppMenu"]})
    make_sounds.write_all(out.folder("content", "sounds"), SHELL_SOUNDS, prune=True)
    # The launch buttons' faces: pictures drawn by tools/content/faces.py.
    faces = faces_png.write_faces(out.folder("content", "textures"),
                                  (look.THEMES["QEN_"]["accent"], look.THEMES["ZYR_"]["accent"]))
    out.json("content", "assets.json",
             {"AudioClip": {n: "sounds/%s.wav" % n for n in SHELL_SOUNDS},
              "Sprite": {n: "textures/" + f for n, f in faces.items()}}, indent=1, sort_keys=True)

    # The games: every scene, template and asset a bundle carries, each
    # object wearing its look (tools/content/dress.py) where it is defined.
    rig_templates, rig_animation, rig_scenes = make_player_rig.build()
    templates = {}
    for p in GAMES:
        templates.update(levels.template_files(p))
    templates["Blast"] = {"object": {"name": "Blast", "components": [levels.sound("blast", near=6, far=200)]}}
    templates.update(rig_templates)
    scenes = game_scenes()
    scenes.update(rig_scenes)
    for name in sorted(templates):
        dress.finish([templates[name]["object"]])
        out.json("games", "templates/%s.json" % name, templates[name], indent=1)
    for name in sorted(scenes):
        dress.finish(scenes[name]["objects"])
        out.json("games", "scenes/%s.json" % name, scenes[name], indent=1)

    make_sounds.write_all(out.folder("games", "sounds"), SOUNDS, prune=True)
    for name, controller in CONTROLLERS.items():
        if name in motion.CREATURES:
            out.text("games", "animation/%s.json" % name, motion.dumps(motion.fill_controller(name, controller)))
        else:
            out.json("games", "animation/%s.json" % name, controller, indent=1)
    for name, text in rig_animation.items():
        out.text("games", "animation/%s.json" % name, text)
    clips = dict(levels.CLIPS, **dress.CLIPS)
    for name, clip in clips.items():
        out.json("games", "animation/%s.json" % name, clip, indent=1)
    # The on-screen controls' round sprites: tools/content/control_sprites.py.
    sprites = control_sprites.write(out.folder("games", "sprites"))
    mats = dress.materials(levels.MATERIALS)
    assets = {"AudioClip": {n: "sounds/%s.wav" % n for n in SOUNDS}, "Material": mats,
              "Sprite": {n: "sprites/" + f for n, f in sprites.items()},
              "AnimationClip": {n: "animation/%s.json" % n for n in clips},
              "AnimatorController": {n: "animation/%s.json" % n for n in list(CONTROLLERS) + list(rig_animation)}}
    out.json("games", "assets.json", assets, indent=1, sort_keys=True)

    # Every clip track must move a part that is there.
    faults = motion.check_content(assets, out.load("games"), templates, scenes)
    if faults:
        raise SystemExit("make_game_scenes: clip tracks that move nothing:\n  " + "\n  ".join(faults))

    # The window test's look check, from the dressed templates.
    for rel, data in look_check.files(templates, mats).items():
        out.json("look", rel, data, indent=1)
    out.write()
    print("looks: " + ", ".join("%s %d" % kv for kv in sorted(dress.STATS.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
