#!/usr/bin/env python3
"""Fails when an #include points up a layer.

The runtime and the games are layers, lowest first; a folder's files may
include their own folder, any folder of their own layer and anything below.
An include of a higher layer is an error, unless it is one of the known ones
below, which are still to be taken out (a lower layer that must tell a higher
one something offers an interface the higher one implements). A known one that
has gone is reported too, so that the list only shrinks.

  python3 tools/layers.py          check engine/, game/ and apps/
  python3 tools/layers.py --list   print every include that points up
"""
import os
import re
import sys

# Lowest first. Folders of one line may include each other.
LAYERS = [
    ["engine/math"],
    ["engine/core"],
    ["engine/scene"],
    ["engine/input", "engine/physics", "engine/particles", "engine/animation",
     "engine/navigation", "engine/audio", "engine/net", "engine/content", "engine/ui"],
    ["engine/render", "engine/standard"],
    ["engine/platform"],
    ["engine/replay"],
    ["engine/runtime"],
    ["game/core", "game/content", "game/host", "game/level", "game/player", "game/combat",
     "game/actors", "game/camera", "game/menus"],
    ["game"],
    ["apps/sim", "apps/twinform", "apps/content-server", "apps/android"],
]

# Includes that still point up: "file -> included file". Most are systems
# that reach the engine (engine/runtime/Engine.h) for their siblings, the
# settings or the frame; the core's schedulers and reflection reach objects.
KNOWN = set(line.strip() for line in """
engine/animation/Animation.cpp -> engine/runtime/Engine.h
engine/animation/AnimationSystem.h -> engine/runtime/Engine.h
engine/animation/AnimationTypes.cpp -> engine/runtime/EngineTypes.h
engine/animation/Animator.cpp -> engine/runtime/Engine.h
engine/audio/AudioListener.cpp -> engine/runtime/Engine.h
engine/audio/AudioSource.cpp -> engine/runtime/Engine.h
engine/audio/AudioSystem.h -> engine/runtime/Engine.h
engine/audio/AudioTypes.cpp -> engine/runtime/EngineTypes.h
engine/content/BundleManager.h -> engine/runtime/Engine.h
engine/core/CallScheduler.cpp -> engine/scene/Component.h
engine/core/Engine.h -> engine/runtime/Engine.h
engine/core/Reflection.cpp -> engine/scene/GameObject.h
engine/core/RoutineRunner.cpp -> engine/scene/GameObject.h
engine/navigation/NavMeshAgent.cpp -> engine/runtime/Engine.h
engine/navigation/NavMeshSurface.cpp -> engine/runtime/Engine.h
engine/navigation/NavigationSystem.h -> engine/runtime/Engine.h
engine/navigation/NavigationTypes.cpp -> engine/runtime/EngineTypes.h
engine/net/NetSystem.cpp -> engine/platform/Platform.h
engine/net/NetSystem.h -> engine/runtime/Engine.h
engine/net/WebRequest.cpp -> engine/platform/Platform.h
engine/net/WebRequest.cpp -> engine/runtime/Engine.h
engine/particles/ParticleSystem.cpp -> engine/runtime/Engine.h
engine/particles/ParticleTypes.cpp -> engine/runtime/EngineTypes.h
engine/particles/ParticleWorld.h -> engine/runtime/Engine.h
engine/physics/Collider.cpp -> engine/runtime/Engine.h
engine/physics/PhysicsTypes.cpp -> engine/runtime/EngineTypes.h
engine/physics/PhysicsWorld.h -> engine/runtime/Engine.h
engine/physics/Rigidbody.cpp -> engine/runtime/Engine.h
engine/platform/AdService.cpp -> engine/runtime/Engine.h
engine/platform/HostLayer.cpp -> engine/runtime/Engine.h
engine/platform/RecordingHost.cpp -> engine/runtime/Engine.h
engine/render/FrameBuilder.cpp -> engine/runtime/Engine.h
engine/render/RenderTypes.cpp -> engine/runtime/EngineTypes.h
engine/replay/ReplayPlayback.cpp -> engine/runtime/Engine.h
engine/replay/ReplayStart.cpp -> engine/runtime/Engine.h
engine/replay/StateHash.cpp -> engine/runtime/Engine.h
engine/standard/CharacterLocomotion.cpp -> engine/runtime/Engine.h
engine/standard/FollowCamera.cpp -> engine/runtime/Engine.h
engine/standard/HitFlash.cpp -> engine/runtime/Engine.h
engine/standard/MapPainter.cpp -> engine/runtime/Engine.h
engine/standard/ScorePopups.cpp -> engine/runtime/Engine.h
engine/standard/StandardTypes.cpp -> engine/runtime/EngineTypes.h
engine/standard/TrafficCar.cpp -> engine/runtime/Engine.h
engine/standard/TrafficSystem.h -> engine/runtime/Engine.h
engine/standard/WallBetween.cpp -> engine/runtime/Engine.h
engine/ui/Image.cpp -> engine/render/Texture.h
engine/ui/TouchLookArea.cpp -> engine/runtime/Engine.h
engine/ui/UiEventSystem.h -> engine/runtime/Engine.h
engine/ui/UiTypes.cpp -> engine/runtime/EngineTypes.h
engine/ui/VirtualButton.cpp -> engine/runtime/Engine.h
engine/ui/VirtualControlTypes.cpp -> engine/runtime/EngineTypes.h
engine/ui/VirtualJoystick.cpp -> engine/runtime/Engine.h
game/core/GameTypes.h -> game/GameTypes.h
""".splitlines() if line.strip())

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    """The layer index of a repository path, or None when it is in no layer."""
    best = None
    for i, folders in enumerate(LAYERS):
        for folder in folders:
            if path == folder or path.startswith(folder + "/"):
                # The deepest folder wins: game/core before game.
                if best is None or len(folder) > best[1]:
                    best = (i, len(folder))
    return None if best is None else best[0]


def upward_includes(root):
    found = []
    for top in ("engine", "game", "apps"):
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                here = layer_of(os.path.dirname(path))
                if here is None:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for inc in INCLUDE.findall(text):
                    there = layer_of(os.path.dirname(inc))
                    if there is not None and there > here:
                        found.append(f"{path} -> {inc}")
    return sorted(found)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    up = upward_includes(root)
    if "--list" in sys.argv[1:]:
        print("\n".join(up))
        return 0
    new = [u for u in up if u not in KNOWN]
    gone = sorted(KNOWN - set(up))
    for u in new:
        print(f"layers: {u} points up a layer (tools/layers.py lists the order)")
    for g in gone:
        print(f"layers: {g} no longer points up: take it off the known list in tools/layers.py")
    if new or gone:
        return 1
    print(f"layers: no include points up a layer beyond the {len(KNOWN)} known ones")
    return 0


if __name__ == "__main__":
    sys.exit(main())
