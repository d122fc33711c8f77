"""The on-screen controls' sprites: the stick's base ring and knob, the round
button face and the buttons' icons, drawn here pixel by pixel (no image
library needed) and written as PNG files into the games' content.

Everything is drawn in white and greys on a transparent ground, so that an
Image's colour tints it into each game's colours; edges are antialiased by
sampling every pixel 4 x 4 times. Shapes are described in a unit box (x to
the right, y downwards, 0..1) and scaled to the sprite's size."""
import math
import os

from faces import png, robot, shark

SIZE = 256       # the stick's and the buttons' sprites
ICON = 128       # icons
SUB = 4          # samples per pixel along each axis


def render(size, shade):
    """Rows of RGBA bytes from `shade(x, y)`, which returns (grey 0..1,
    alpha 0..1) at a point of the unit box (or None for nothing there)."""
    rows = []
    step = 1.0 / (size * SUB)
    for j in range(size):
        row = []
        for i in range(size):
            a_sum = g_sum = 0.0
            for sj in range(SUB):
                y = (j * SUB + sj + 0.5) * step
                for si in range(SUB):
                    s = shade((i * SUB + si + 0.5) * step, y)
                    if s is not None:
                        g, a = s
                        a_sum += a
                        g_sum += g * a
            a = a_sum / (SUB * SUB)
            g = g_sum / a_sum if a_sum > 0 else 1.0
            v = int(round(min(1.0, max(0.0, g)) * 255))
            row.append((v, v, v, int(round(min(1.0, a) * 255))))
        rows.append(row)
    return rows


def radius(x, y):
    return math.hypot(x - 0.5, y - 0.5) * 2  # 1 at the box's edge


# ---- the stick ----------------------------------------------------------

def ring(x, y):
    """The stick's base: a clear disc with a bright rim and four arrow heads
    pointing the ways the stick steers."""
    r = radius(x, y)
    if r > 1:
        return None
    if r > 0.9:
        return (1.0, 0.85)
    if r > 0.86:
        return (0.75, 0.6)
    dx, dy = x - 0.5, y - 0.5
    # Arrow heads near the rim, one per direction.
    for ax, ay in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        along = dx * ax + dy * ay       # towards the rim
        across = abs(dx * ay - dy * ax)
        if 0.30 < along < 0.40 and across < (0.40 - along) * 0.9:
            return (1.0, 0.7)
    return (1.0, 0.22 + 0.1 * r)  # a faint fill, brighter towards the rim


def knob(x, y):
    """The stick's knob: a domed disc lit from the upper left, with a rim."""
    r = radius(x, y)
    if r > 1:
        return None
    if r > 0.88:
        return (0.55, 1.0)
    light = 1 - 0.35 * math.hypot(x - 0.38, y - 0.36) * 1.6
    return (max(0.55, light), 1.0)


# ---- buttons --------------------------------------------------------------

def face(x, y):
    """A round button: a face lit from above, a dark rim and a thin shine
    along its upper edge."""
    r = radius(x, y)
    if r > 1:
        return None
    if r > 0.9:
        return (0.5, 1.0)
    if r > 0.8 and y < 0.5 and abs(x - 0.5) < 0.32:
        return (1.0, 1.0)  # shine
    return (0.98 - 0.22 * y, 1.0)


# ---- icons (white shapes) -------------------------------------------------

def seg(x, y, ax, ay, bx, by):
    """Distance from the point to the segment a-b."""
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(x - ax - vx * t, y - ay - vy * t)


def inside(x, y, poly):
    c = False
    for k in range(len(poly)):
        (x1, y1), (x2, y2) = poly[k], poly[k - 1]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            c = not c
    return c


def fire(x, y):
    """A muzzle flash: a burst of eight sharp points, long and short."""
    r = math.hypot(x - 0.5, y - 0.5)
    a = math.atan2(y - 0.5, x - 0.5) / (2 * math.pi) * 8 + 8.5
    k = int(a) % 8
    d = abs(a - math.floor(a) - 0.5) * 2  # 0 on a point's axis, 1 between two
    reach = 0.46 if k % 2 == 0 else 0.32
    return r < 0.16 + (reach - 0.16) * (1 - d) ** 2


def missile(x, y):
    """A rocket climbing to the upper right, with its flame."""
    # Work along the rocket's axis.
    c, s = math.cos(math.radians(45)), math.sin(math.radians(45))
    u = (x - 0.5) * c - (y - 0.5) * s   # along the body, nose at +u
    v = (x - 0.5) * s + (y - 0.5) * c
    if -0.3 < u < 0.2 and abs(v) < 0.08:
        return True
    if 0.2 <= u < 0.38 and abs(v) < 0.08 * (0.38 - u) / 0.18:
        return True  # nose
    if -0.32 < u < -0.14 and abs(v) < 0.08 + (-0.14 - u) * 0.8:
        return True  # fins
    return -0.46 < u < -0.34 and abs(v) < 0.04 + (u + 0.46) * 0.25  # flame


def aim(x, y):
    """A cross hair."""
    r = math.hypot(x - 0.5, y - 0.5)
    if 0.27 < r < 0.34:
        return True
    if (abs(x - 0.5) < 0.035 and (0.06 < y < 0.32 or 0.68 < y < 0.94)) or \
       (abs(y - 0.5) < 0.035 and (0.06 < x < 0.32 or 0.68 < x < 0.94)):
        return True
    return r < 0.05


def punch(x, y):
    """A fist seen from the front: four fingers curled over the thumb."""
    # Gaps between the fingers and round the thumb keep the parts apart.
    thumb = seg(x, y, 0.24, 0.62, 0.6, 0.62)
    if 0.075 < thumb < 0.11:
        return False
    if thumb <= 0.075:
        return True
    for k in range(4):
        cx = 0.26 + 0.16 * k
        if abs(x - cx) < 0.08 and 0.26 < y < 0.58 or math.hypot(x - cx, y - 0.26) < 0.08:
            return abs(x - cx) < 0.065 or y > 0.5  # fingers, a slit between each
    return inside(x, y, [(0.18, 0.5), (0.82, 0.5), (0.82, 0.74), (0.7, 0.86), (0.3, 0.86), (0.18, 0.74)])


def kick(x, y):
    """A boot kicking to the right, with motion lines behind it."""
    if 0.42 < x < 0.6 and 0.1 < y < 0.62:
        return True  # the shaft
    if inside(x, y, [(0.42, 0.55), (0.78, 0.55), (0.88, 0.64), (0.88, 0.76), (0.42, 0.76)]):
        return True  # the foot
    return any(seg(x, y, 0.1, yy, 0.32, yy) < 0.03 for yy in (0.45, 0.6, 0.75))


def stomp(x, y):
    """An arrow striking the ground, with the ground's shock waves."""
    if abs(x - 0.5) < 0.08 and 0.08 < y < 0.42:
        return True
    if 0.42 <= y < 0.64 and abs(x - 0.5) < (0.64 - y) * 1.0:
        return True
    if 0.7 < y < 0.76 and 0.1 < x < 0.9:
        return True
    return any(seg(x, y, sx, 0.6, sx + d, 0.48) < 0.03 for sx, d in ((0.2, -0.08), (0.8, 0.08)))


def plane(x, y):
    """An airplane seen from above, nose up."""
    if abs(x - 0.5) < 0.07 and 0.08 < y < 0.9:
        return True
    if math.hypot(x - 0.5, y - 0.1) < 0.07:
        return True
    if inside(x, y, [(0.5, 0.36), (0.92, 0.58), (0.92, 0.66), (0.5, 0.54), (0.08, 0.66), (0.08, 0.58)]):
        return True
    return inside(x, y, [(0.5, 0.76), (0.7, 0.88), (0.7, 0.93), (0.5, 0.88), (0.3, 0.93), (0.3, 0.88)])


def bomb(x, y):
    """A round bomb with its fuse and spark."""
    if math.hypot(x - 0.45, y - 0.58) < 0.3:
        return True
    if seg(x, y, 0.62, 0.32, 0.72, 0.2) < 0.04:
        return True
    return math.hypot(x - 0.78, y - 0.14) < 0.06


def ground(x, y):
    """A down arrow to the ground: back to the ground from the sea."""
    if abs(x - 0.5) < 0.08 and 0.1 < y < 0.45:
        return True
    if 0.45 <= y < 0.66 and abs(x - 0.5) < (0.66 - y) * 1.1:
        return True
    return 0.74 < y < 0.82 and 0.14 < x < 0.86


def emblem(shape):
    """A faces.py emblem (robot's head, shark's fin) in a margin."""
    return lambda x, y: 0.12 <= x <= 0.88 and 0.12 <= y <= 0.88 and shape((x - 0.12) / 0.76, (y - 0.12) / 0.76)


ICONS = {"IconFire": fire, "IconMissile": missile, "IconAim": aim, "IconPunch": punch, "IconKick": kick,
         "IconStomp": stomp, "IconPlane": plane, "IconShark": emblem(shark), "IconRobot": emblem(robot),
         "IconBomb": bomb, "IconGround": ground}

SPRITES = {"ControlRing": (SIZE, ring), "ControlKnob": (SIZE, knob), "ControlButton": (SIZE, face)}


def write(folder):
    """Writes every sprite into `folder`; returns {sprite name: file name}."""
    os.makedirs(folder, exist_ok=True)
    out = {}
    for name, (size, shade) in SPRITES.items():
        png(os.path.join(folder, name + ".png"), render(size, shade))
        out[name] = name + ".png"
    for name, shape in ICONS.items():
        png(os.path.join(folder, name + ".png"), render(ICON, lambda x, y, s=shape: (1.0, 1.0) if s(x, y) else None))
        out[name] = name + ".png"
    return out


if __name__ == "__main__":
    import sys
    print(write(sys.argv[1] if len(sys.argv) > 1 else "sprites"))
