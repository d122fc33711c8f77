"""The launch cards' faces: small pictures drawn pixel by pixel (no image
library needed) and written as PNG files. Each game has its face, and a
greyed one with a download arrow while its content still has to come down."""
import math
import struct
import zlib

W, H = 160, 165


def png(path, pixels):
    """Writes rows of (r, g, b, a) bytes as an RGBA PNG."""
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    return [a[i] + (b[i] - a[i]) * t for i in range(3)]


def robot(x, y):
    """Game one's emblem: a robot's head (in a 0..1 box)."""
    if 0.47 < x < 0.53 and 0.05 < y < 0.2:
        return True  # antenna
    if math.hypot(x - 0.5, y - 0.06) < 0.05:
        return True
    if 0.2 < x < 0.8 and 0.2 < y < 0.85:
        eye = math.hypot(x - 0.36, y - 0.45) < 0.08 or math.hypot(x - 0.64, y - 0.45) < 0.08
        mouth = 0.32 < x < 0.68 and 0.64 < y < 0.72
        return not (eye or mouth)
    return (0.12 < x < 0.2 or 0.8 < x < 0.88) and 0.4 < y < 0.65  # ears


def shark(x, y):
    """Game two's emblem: a fin cutting the waves."""
    wave = 0.72 + 0.04 * math.sin(x * math.pi * 6)
    if y > wave and y < wave + 0.08:
        return True
    # The fin: a curved triangle rising from the water.
    if y < wave - 0.02 and y > 0.1:
        left = 0.25 + (0.72 - y) * 0.15
        right = 0.75 - (y - 0.1) ** 0.7 * 0.45
        return left < x < right
    return False


def arrow(x, y):
    """A download arrow in a ring."""
    d = math.hypot(x - 0.5, y - 0.5)
    if 0.40 < d < 0.47:
        return True
    if 0.43 < x < 0.57 and 0.2 < y < 0.55:
        return True
    return y >= 0.5 and y < 0.75 and abs(x - 0.5) < (0.75 - y) * 1.0


def face(accent, emblem, download):
    grey = [0.45, 0.48, 0.54]
    base = grey if download else list(accent[:3])
    rows = []
    for j in range(H):
        row = []
        for i in range(W):
            u, v = (i + 0.5) / W, (j + 0.5) / H
            c = mix([min(1, k * 1.15) for k in base], [k * 0.7 for k in base], v)  # lit from above
            # The emblem's window across the top part of the card.
            if 0.06 < u < 0.94 and 0.06 < v < 0.64:
                c = [k * 0.42 for k in base]
                ex, ey = (u - 0.28) / 0.44, (v - 0.1) / 0.44
                if 0 <= ex <= 1 and 0 <= ey <= 1 and emblem(ex, ey):
                    c = [0.92, 0.93, 0.95] if not download else [0.62, 0.64, 0.68]
                if download:
                    ax, ay = (u - 0.56) / 0.34, (v - 0.3) / 0.34
                    if 0 <= ax <= 1 and 0 <= ay <= 1 and arrow(ax, ay):
                        c = [1.0, 0.82, 0.25]
            row.append(tuple(int(max(0, min(1, k)) * 255 + 0.5) for k in c) + (255,))
        rows.append(row)
    return rows


def write_faces(folder, accents):
    """The four faces into `folder`; returns their names and file names."""
    out = {}
    for name, accent, emblem in (("GameOne", accents[0], robot), ("GameTwo", accents[1], shark)):
        for suffix, download in (("Face", False), ("DownloadFace", True)):
            file = name + suffix + ".png"
            png(folder + "/" + file, face(accent, emblem, download))
            out[name + suffix] = file
    return out
