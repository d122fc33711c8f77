#!/usr/bin/env python3
"""Makes every sound of both games and of the app shell: small mono 16-bit
WAV files synthesised from seeded noise, oscillators, envelopes, filters and
pitch sweeps. The same run always writes the same bytes (the noise comes
from a generator of our own, seeded by the sound's name), so the written
files are committed and a test checks that they are what this script makes.

    python3 tools/sound/make_sounds.py --out DIR [NAME]...   # write NAME.wav (all when none)
    python3 tools/sound/make_sounds.py --list                # names, rates and lengths

tools/content/make_game_scenes.py runs it for assets/games/sounds and
assets/content/sounds. Only the Python standard library is used."""
import argparse
import array
import math
import os
import sys
import wave
import zlib

TAU = 2 * math.pi


# ---- building blocks ----------------------------------------------------------

class Noise:
    """A 31-bit linear congruential generator: the same numbers on every
    machine and Python version, unlike the random module's choices."""

    def __init__(self, seed):
        self.x = (zlib.crc32(seed.encode()) & 0x7FFFFFFF) or 1

    def white(self, n):
        x = self.x
        out = [0.0] * n
        for i in range(n):
            x = (1103515245 * x + 12345) & 0x7FFFFFFF
            out[i] = x / 1073741823.5 - 1.0
        self.x = x
        return out

    def uniform(self):
        self.x = (1103515245 * self.x + 12345) & 0x7FFFFFFF
        return self.x / 2147483647.0


def samples(rate, seconds):
    return max(1, int(round(rate * seconds)))


def curve(n, points):
    """A piecewise-linear curve through (fraction, value) points, n values."""
    out = [0.0] * n
    j = 0
    for i in range(n):
        t = i / max(1, n - 1)
        while j + 1 < len(points) - 1 and t > points[j + 1][0]:
            j += 1
        (t0, v0), (t1, v1) = points[j], points[j + 1]
        f = 0.0 if t1 <= t0 else min(1.0, max(0.0, (t - t0) / (t1 - t0)))
        out[i] = v0 + (v1 - v0) * f
    return out


def expo(n, rate, attack, decay):
    """Linear attack of `attack` s, then exponential decay with time constant `decay` s."""
    a = max(1, int(attack * rate))
    k = math.exp(-1.0 / (decay * rate))
    out = [0.0] * n
    g = 1.0
    for i in range(n):
        if i < a:
            out[i] = i / a
        else:
            out[i] = g
            g *= k
    return out


def osc(freqs, rate, shape="sine", phase=0.0):
    """An oscillator following a frequency per sample (Hz)."""
    out = [0.0] * len(freqs)
    p = phase
    inv = 1.0 / rate
    for i, f in enumerate(freqs):
        if shape == "sine":
            out[i] = math.sin(TAU * p)
        elif shape == "saw":
            out[i] = 2.0 * (p - math.floor(p + 0.5))
        elif shape == "square":
            out[i] = 1.0 if (p - math.floor(p)) < 0.5 else -1.0
        else:  # triangle
            q = p - math.floor(p)
            out[i] = 4.0 * q - 1.0 if q < 0.5 else 3.0 - 4.0 * q
        p += f * inv
    return out


def lowpass(x, rate, cutoff):
    """One-pole low-pass; `cutoff` is Hz or a list of Hz per sample."""
    out = [0.0] * len(x)
    y = 0.0
    if isinstance(cutoff, (int, float)):
        a = 1.0 - math.exp(-TAU * cutoff / rate)
        for i, v in enumerate(x):
            y += a * (v - y)
            out[i] = y
    else:
        for i, v in enumerate(x):
            y += (1.0 - math.exp(-TAU * cutoff[i] / rate)) * (v - y)
            out[i] = y
    return out


def highpass(x, rate, cutoff):
    lp = lowpass(x, rate, cutoff)
    return [a - b for a, b in zip(x, lp)]


def bandpass(x, rate, centre, q):
    """A two-pole band-pass (peak gain 1) at a fixed centre."""
    w = TAU * centre / rate
    alpha = math.sin(w) / (2 * q)
    b0, b2 = alpha, -alpha
    a0, a1, a2 = 1 + alpha, -2 * math.cos(w), 1 - alpha
    b0, b2, a1, a2 = b0 / a0, b2 / a0, a1 / a0, a2 / a0
    out = [0.0] * len(x)
    x1 = x2 = y1 = y2 = 0.0
    for i, v in enumerate(x):
        y = b0 * v + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, y
        out[i] = y
    return out


def mul(*xs):
    out = list(xs[0])
    for x in xs[1:]:
        for i in range(len(out)):
            out[i] *= x[i]
    return out


def gain(x, g):
    return [v * g for v in x]


def mix(n, *parts):
    """Sums (offset in samples, signal, gain) parts into n samples."""
    out = [0.0] * n
    for at, x, g in parts:
        for i in range(min(len(x), n - at)):
            out[at + i] += g * x[i]
    return out


def drive(x, amount):
    """Soft saturation: louder and rougher without hard clipping."""
    k = math.tanh(amount)
    return [math.tanh(amount * v) / k for v in x]


def crackles(noise, n, rate, per_second, length=0.004, level=1.0):
    """Sparse short clicks at random times, random sizes: burning wood."""
    out = [0.0] * n
    m = max(2, int(length * rate))
    count = int(per_second * n / rate)
    for _ in range(count):
        at = int(noise.uniform() * (n - m))
        size = level * (0.2 + 0.8 * noise.uniform() ** 2)
        sign = 1.0 if noise.uniform() < 0.5 else -1.0
        burst = noise.white(m)
        for i in range(m):
            out[at + i] += sign * size * burst[i] * (1.0 - i / m) ** 2
    return out


def loop_seam(x, overlap):
    """Makes x loop without a click: its last `overlap` samples are blended
    into its start, and the result is that much shorter."""
    n = len(x) - overlap
    out = x[:n]
    for i in range(overlap):
        f = i / overlap
        out[i] = x[i] * f + x[n + i] * (1.0 - f)
    return out


def fade(x, rate, fade_in=0.002, fade_out=0.005):
    out = list(x)
    a = min(len(out), max(1, int(fade_in * rate)))
    b = min(len(out), max(1, int(fade_out * rate)))
    for i in range(a):
        out[i] *= i / a
    for i in range(b):
        out[len(out) - 1 - i] *= i / b
    return out


def normalise(x, peak):
    top = max((abs(v) for v in x), default=0.0)
    return x if top == 0 else [v * peak / top for v in x]


def note(semitones_from_a4):
    return 440.0 * 2 ** (semitones_from_a4 / 12.0)


# ---- the sounds ---------------------------------------------------------------
# Each maker takes (noise, rate) and returns samples in [-1, 1]; SOUNDS below
# gives each its rate, and whether it is looped by the scenes.

def ui_click(nz, r):
    n = samples(r, 0.045)
    body = mul(osc(curve(n, [(0, 2400), (1, 1500)]), r), expo(n, r, 0.001, 0.008))
    snap = mul(highpass(nz.white(n), r, 3000), expo(n, r, 0.0005, 0.002))
    return normalise(mix(n, (0, body, 0.8), (0, snap, 0.5)), 0.6)


def ui_tick(nz, r):
    n = samples(r, 0.025)
    body = mul(osc([3200] * n, r, "triangle"), expo(n, r, 0.0005, 0.004))
    return normalise(body, 0.35)


def ui_buy(nz, r):
    # A coin: two bright bell notes, the second a fifth above.
    n = samples(r, 0.45)
    parts = []
    for at, semi in ((0.0, 19), (0.08, 26)):
        m = n - int(at * r)
        f = note(semi)
        bell = mix(m, (0, osc([f] * m, r), 1.0), (0, osc([f * 2.76] * m, r), 0.35),
                   (0, osc([f * 5.4] * m, r), 0.12))
        parts.append((int(at * r), mul(bell, expo(m, r, 0.002, 0.12)), 1.0))
    return normalise(mix(n, *parts), 0.7)


def ui_refuse(nz, r):
    # Two low, buzzy "no" blips.
    n = samples(r, 0.32)
    parts = []
    for at in (0.0, 0.16):
        m = int(0.13 * r)
        tone = lowpass(osc([150] * m, r, "square"), r, 1200)
        parts.append((int(at * r), mul(tone, curve(m, [(0, 0), (0.05, 1), (0.7, 0.8), (1, 0)])), 1.0))
    return normalise(mix(n, *parts), 0.55)


def ui_start(nz, r):
    # Into the game: a rising sweep that lands on a bright chord.
    n = samples(r, 0.7)
    m = int(0.3 * r)
    sweep = mul(lowpass(highpass(nz.white(m), r, 400), r, curve(m, [(0, 600), (1, 5000)])),
                curve(m, [(0, 0), (0.9, 1), (1, 0.3)]))
    parts = [(0, sweep, 0.5)]
    for semi in (15, 19, 22):
        k = n - m
        f = note(semi)
        parts.append((m, mul(mix(k, (0, osc([f] * k, r, "triangle"), 1.0), (0, osc([f * 2] * k, r), 0.3)),
                             expo(k, r, 0.004, 0.15)), 0.5))
    return normalise(mix(n, *parts), 0.7)


def stinger(nz, r, semis, step, hold, decay, shape):
    n = samples(r, step * len(semis) + hold)
    parts = []
    for k, s in enumerate(semis):
        at = int(k * step * r)
        m = n - at
        f = note(s)
        vib = [f * (1 + 0.004 * math.sin(TAU * 5.5 * i / r)) for i in range(m)]
        tone = mix(m, (0, osc(vib, r, shape), 0.6), (0, osc([v * 2 for v in vib], r), 0.25),
                   (0, osc([v * 0.5 for v in vib], r), 0.3))
        last = k == len(semis) - 1
        env = expo(m, r, 0.01, decay * (2.5 if last else 1.0))
        parts.append((at, mul(lowpass(tone, r, 3500), env), 1.0 if last else 0.8))
    return normalise(mix(n, *parts), 0.7)


def win(nz, r):
    return stinger(nz, r, [3, 7, 10, 15], 0.12, 0.9, 0.18, "triangle")


def lose(nz, r):
    # A falling minor line, each note bending down.
    n = samples(r, 1.5)
    parts = []
    for k, s in enumerate([3, 2, 1, -2]):
        at = int(k * 0.28 * r)
        m = (n - at) if k == 3 else int(0.3 * r)
        f = note(s - 12)
        bend = curve(m, [(0, f), (0.7, f), (1, f * (0.82 if k == 3 else 0.97))])
        tone = lowpass(osc(bend, r, "saw"), r, 1400)
        parts.append((at, mul(tone, expo(m, r, 0.02, 0.5 if k == 3 else 0.2)), 1.0))
    return normalise(mix(n, *parts), 0.65)


def music(nz, r):
    # Four bars of driving bass and a plucked arpeggio: the level's loop.
    beat = 0.3
    chords = [(-12, [0, 3, 7]), (-16, [-4, 0, 3]), (-19, [-7, -3, 0]), (-14, [-2, 2, 5])]
    n = samples(r, beat * 4 * len(chords))
    parts = []
    for c, (bass, arp) in enumerate(chords):
        for b in range(8):
            at = int((c * 4 + b / 2) * beat * r)
            m = int(beat / 2 * r)
            f = note(bass - 12)
            tone = lowpass(osc([f] * m, r, "saw"), r, 500)
            parts.append((at, mul(tone, expo(m, r, 0.005, 0.08)), 0.8))
            fa = note(arp[b % 3] + (12 if b >= 4 else 0))
            pluck = lowpass(osc([fa] * m, r, "square"), r, 2200)
            parts.append((at, mul(pluck, expo(m, r, 0.002, 0.05)), 0.25))
        for b in range(4):
            at = int((c * 4 + b) * beat * r)
            m = int(0.12 * r)
            kick = mul(osc(curve(m, [(0, 140), (1, 45)]), r), expo(m, r, 0.001, 0.04))
            parts.append((at, kick, 0.9))
            if b % 2:
                hat = mul(highpass(nz.white(m), r, 5000), expo(m, r, 0.001, 0.015))
                parts.append((at, hat, 0.3))
    return normalise(mix(n, *parts), 0.5)


def city(nz, r):
    # Distant traffic: a low, slowly breathing rumble with a faint hum.
    over = int(0.4 * r)
    n = samples(r, 3.0) + over
    rumble = lowpass(lowpass(nz.white(n), r, 180), r, 180)
    swell = [0.7 + 0.3 * math.sin(TAU * 0.33 * i / r) for i in range(n)]
    hum = mul(osc([55] * n, r), [0.15] * n)
    hiss = lowpass(highpass(nz.white(n), r, 1500), r, 3000)
    body = mix(n, (0, mul(rumble, swell), 6.0), (0, hum, 1.0), (0, hiss, 0.04))
    return normalise(loop_seam(body, over), 0.4)


def sea(nz, r):
    # Waves: filtered noise that swells and falls on a slow cycle.
    over = int(0.5 * r)
    n = samples(r, 3.0) + over
    wash = lowpass(highpass(nz.white(n), r, 200), r, 1600)
    swell = [0.25 + 0.75 * max(0.0, math.sin(TAU * 0.5 * i / r)) ** 2 for i in range(n)]
    under = lowpass(nz.white(n), r, 120)
    body = mix(n, (0, mul(wash, swell), 1.0), (0, under, 2.0))
    return normalise(loop_seam(body, over), 0.45)


def underwater(nz, r):
    # Muffled pressure and a few bubbles.
    over = int(0.4 * r)
    n = samples(r, 3.0) + over
    rumble = lowpass(lowpass(nz.white(n), r, 90), r, 90)
    bubbles = [0.0] * n
    for _ in range(14):
        at = int(nz.uniform() * (n - int(0.08 * r)))
        m = int((0.03 + 0.04 * nz.uniform()) * r)
        f0 = 400 + 900 * nz.uniform()
        b = mul(osc(curve(m, [(0, f0), (1, f0 * 1.8)]), r), expo(m, r, 0.002, 0.015))
        for i in range(m):
            bubbles[at + i] += b[i] * 0.5
    body = mix(n, (0, rumble, 8.0), (0, bubbles, 0.6))
    return normalise(loop_seam(body, over), 0.45)


def boom(nz, r, seconds, low, crackle, peak):
    n = samples(r, seconds)
    cutoff = [low + 4000 * math.exp(-i / (0.05 * r)) for i in range(n)]
    blast = mul(lowpass(nz.white(n), r, cutoff), expo(n, r, 0.002, seconds * 0.25))
    thump = mul(osc(curve(n, [(0, 90), (0.3, 35), (1, 30)]), r), expo(n, r, 0.002, seconds * 0.15))
    tail = mul(lowpass(crackles(nz, n, r, crackle, 0.006), r, 3000), curve(n, [(0, 0), (0.1, 1), (1, 0)]))
    return normalise(drive(mix(n, (0, blast, 1.6), (0, thump, 1.0), (0, tail, 0.6)), 2.0), peak)


def blast(nz, r):
    return boom(nz, r, 1.6, 220, 30, 0.95)


def explosion(nz, r):
    return boom(nz, r, 1.1, 320, 40, 0.9)


def missile_hit(nz, r):
    return boom(nz, r, 0.7, 450, 25, 0.85)


def fire(nz, r):
    over = int(0.3 * r)
    n = samples(r, 2.0) + over
    roar = lowpass(highpass(nz.white(n), r, 150), r, 700)
    flicker = lowpass([abs(v) for v in nz.white(n)], r, 6)
    body = mix(n, (0, mul(roar, flicker), 3.0), (0, crackles(nz, n, r, 45, 0.003), 0.8),
               (0, crackles(nz, n, r, 8, 0.012), 0.5))
    return normalise(loop_seam(body, over), 0.6)


def dragon_fire(nz, r):
    # A flame thrower: a roaring, breathy rush with crackle.
    over = int(0.25 * r)
    n = samples(r, 1.5) + over
    rush = bandpass(nz.white(n), r, 900, 0.6)
    low = lowpass(nz.white(n), r, 250)
    wobble = [0.8 + 0.2 * math.sin(TAU * 7 * i / r) for i in range(n)]
    body = mix(n, (0, mul(rush, wobble), 1.0), (0, low, 1.5), (0, crackles(nz, n, r, 60, 0.003), 0.5))
    return normalise(drive(loop_seam(body, over), 1.5), 0.7)


def roar(nz, r):
    # A beast: a growling saw through two formants, pitch rising then falling,
    # then quiet: looped, it roars every few seconds.
    total = samples(r, 4.0)
    n = samples(r, 1.6)
    f = curve(n, [(0, 70), (0.3, 110), (0.7, 95), (1, 60)])
    growl = [v * (1 + 0.25 * math.sin(TAU * 23 * i / r)) for i, v in enumerate(f)]
    src = mix(n, (0, osc(growl, r, "saw"), 1.0), (0, lowpass(nz.white(n), r, 2000), 0.4))
    voice = mix(n, (0, bandpass(src, r, 450, 2.0), 1.0), (0, bandpass(src, r, 1100, 3.0), 0.6),
                (0, lowpass(src, r, 200), 0.5))
    env = curve(n, [(0, 0), (0.12, 1), (0.75, 0.8), (1, 0)])
    return normalise(drive(mul(voice, env), 2.5), 0.85) + [0.0] * (total - n)


def engine(nz, r, hz, rough, over_s, seconds):
    """An engine loop: firing pulses at `hz` through a body resonance."""
    over = int(over_s * r)
    n = samples(r, seconds) + over
    pulse = osc([hz] * n, r, "saw")
    firing = [max(0.0, v) ** 3 for v in pulse]
    body = lowpass(mix(n, (0, firing, 1.0), (0, nz.white(n), rough)), r, 600)
    harm = mul(osc([hz * 0.5] * n, r), [0.3] * n)
    return normalise(loop_seam(mix(n, (0, body, 1.0), (0, harm, 1.0)), over), 0.55)


def car_engine(nz, r):
    return engine(nz, r, 42, 0.25, 0.1, 0.6)


def car_idle(nz, r):
    return engine(nz, r, 22, 0.15, 0.1, 0.6)


def jet(nz, r):
    over = int(0.3 * r)
    n = samples(r, 2.0) + over
    roar_ = lowpass(highpass(nz.white(n), r, 120), r, 1800)
    whine = mix(n, (0, osc([1850] * n, r), 0.05), (0, osc([3700] * n, r), 0.02))
    hum = osc([96] * n, r, "triangle")
    return normalise(loop_seam(mix(n, (0, roar_, 1.0), (0, whine, 1.0), (0, hum, 0.12)), over), 0.6)


def shark_swim(nz, r):
    # Water pushed aside by tail strokes, about two a second.
    over = int(0.3 * r)
    n = samples(r, 2.0) + over
    water = bandpass(nz.white(n), r, 500, 0.7)
    strokes = [0.3 + 0.7 * max(0.0, math.sin(TAU * 1.0 * i / r)) ** 3 for i in range(n)]
    low = lowpass(nz.white(n), r, 100)
    return normalise(loop_seam(mix(n, (0, mul(water, strokes), 1.0), (0, low, 1.5)), over), 0.5)


def rush(nz, r):
    # Moving fast through air or water: a soft, slowly shifting rush.
    over = int(0.3 * r)
    n = samples(r, 2.0) + over
    air = lowpass(highpass(nz.white(n), r, 250), r, 1200)
    drift = [0.75 + 0.25 * math.sin(TAU * 0.5 * i / r) for i in range(n)]
    return normalise(loop_seam(mul(air, drift), over), 0.4)


def shot(nz, r, n, low, body_hz, decay, crack):
    """One gunshot of n samples: a crack, a noisy burst and a body thump."""
    snap = mul(highpass(nz.white(n), r, 2500), expo(n, r, 0.0003, 0.004))
    cutoff = [low + 6000 * math.exp(-i / (0.008 * r)) for i in range(n)]
    burst = mul(lowpass(nz.white(n), r, cutoff), expo(n, r, 0.0005, decay))
    thump = mul(osc(curve(n, [(0, body_hz * 2), (0.2, body_hz), (1, body_hz * 0.8)]), r),
                expo(n, r, 0.0005, decay * 0.8))
    return mix(n, (0, snap, crack), (0, burst, 1.0), (0, thump, 0.7))


def burst(nz, r, count, gap, shot_s, low, body_hz, decay, crack, peak, seconds):
    n = samples(r, seconds)
    m = int(shot_s * r)
    parts = []
    for k in range(count):
        level = 1.0 - 0.08 * k
        parts.append((int(k * gap * r), shot(nz, r, m, low, body_hz, decay, crack), level))
    return normalise(drive(mix(n, *parts), 1.8), peak)


def gun0(nz, r):
    # Gun one: a light automatic, four quick snaps per tick.
    return burst(nz, r, 4, 0.09, 0.08, 900, 180, 0.018, 0.8, 0.8, 0.4)


def gun1(nz, r):
    # Gun two: a heavy rifle, three deep cracks.
    return burst(nz, r, 3, 0.13, 0.12, 500, 110, 0.035, 0.6, 0.9, 0.45)


def gun2(nz, r):
    # Gun three: a cannon, two booming shots.
    return burst(nz, r, 2, 0.2, 0.2, 250, 70, 0.07, 0.4, 0.95, 0.48)


def shark_guns(nz, r):
    # The shark's two guns in turn, a loop held while firing.
    seconds = 0.48
    n = samples(r, seconds)
    m = int(0.07 * r)
    parts = []
    for k in range(8):
        bright = 1400 if k % 2 == 0 else 1000  # left and right differ a little
        parts.append((int(k * seconds / 8 * r), shot(nz, r, m, bright, 150 if k % 2 == 0 else 130, 0.015, 0.7),
                      1.0))
    return normalise(drive(mix(n, *parts), 1.5), 0.7)


def soldier_gun(nz, r):
    return burst(nz, r, 2, 0.1, 0.09, 700, 140, 0.022, 0.7, 0.75, 0.25)


def gun_mode(nz, r):
    # A weapon made ready: two metallic clicks and a slide.
    n = samples(r, 0.3)
    parts = []
    for at, f in ((0.0, 3100), (0.17, 2300)):
        m = int(0.05 * r)
        ping = mix(m, (0, osc([f] * m, r), 1.0), (0, osc([f * 1.63] * m, r), 0.5))
        click = mul(mix(m, (0, ping, 0.6), (0, highpass(nz.white(m), r, 2000), 1.0)), expo(m, r, 0.0003, 0.008))
        parts.append((int(at * r), click, 1.0))
    m = int(0.1 * r)
    slide = mul(bandpass(nz.white(m), r, 2500, 2.0), curve(m, [(0, 0), (0.5, 1), (1, 0)]))
    parts.append((int(0.05 * r), slide, 0.5))
    return normalise(mix(n, *parts), 0.6)


def impact(nz, r):
    # A bullet striking: a hard tick and a short ricochet ring.
    n = samples(r, 0.14)
    tick = mul(highpass(nz.white(n), r, 1500), expo(n, r, 0.0002, 0.006))
    ring = mul(osc(curve(n, [(0, 2900), (1, 2300)]), r), expo(n, r, 0.001, 0.03))
    thud = mul(lowpass(nz.white(n), r, 400), expo(n, r, 0.0005, 0.01))
    return normalise(mix(n, (0, tick, 1.0), (0, ring, 0.25), (0, thud, 1.5)), 0.6)


def missile_launch(nz, r):
    # Ignition thump, then a rushing hiss that rises and thins out.
    n = samples(r, 0.9)
    cutoff = curve(n, [(0, 400), (0.15, 3500), (1, 1500)])
    hiss = mul(lowpass(highpass(nz.white(n), r, 300), r, cutoff), curve(n, [(0, 0), (0.05, 1), (0.5, 0.7), (1, 0)]))
    thump = mul(osc(curve(n, [(0, 120), (0.2, 50), (1, 40)]), r), expo(n, r, 0.002, 0.06))
    return normalise(drive(mix(n, (0, hiss, 1.0), (0, thump, 0.8)), 1.5), 0.8)


def missile_flight(nz, r):
    over = int(0.2 * r)
    n = samples(r, 1.2) + over
    rush = lowpass(highpass(nz.white(n), r, 400), r, 2500)
    rumble = lowpass(nz.white(n), r, 160)
    flutter = [0.85 + 0.15 * math.sin(TAU * 17 * i / r) for i in range(n)]
    return normalise(loop_seam(mix(n, (0, mul(rush, flutter), 1.0), (0, rumble, 2.0)), over), 0.55)


def robot_step(nz, r):
    # A heavy metal foot: a low thud and a short clank.
    n = samples(r, 0.18)
    thud = mul(osc(curve(n, [(0, 110), (1, 50)]), r), expo(n, r, 0.001, 0.03))
    dust = mul(lowpass(nz.white(n), r, 900), expo(n, r, 0.001, 0.02))
    clank = mul(mix(n, (0, osc([1250] * n, r), 1.0), (0, osc([1900] * n, r), 0.6)), expo(n, r, 0.0005, 0.015))
    return normalise(mix(n, (0, thud, 1.0), (0, dust, 0.8), (0, clank, 0.18)), 0.6)


def step(nz, r):
    # A person's footstep on a pavement.
    n = samples(r, 0.09)
    scuff = mul(bandpass(nz.white(n), r, 1200, 1.2), expo(n, r, 0.002, 0.018))
    heel = mul(lowpass(nz.white(n), r, 500), expo(n, r, 0.0005, 0.008))
    return normalise(mix(n, (0, scuff, 1.0), (0, heel, 1.2)), 0.45)


def swing(nz, r, n, start, end, level):
    """Air moved by a fast limb: band-passed noise swelling and sweeping."""
    sweep = curve(n, [(0, start), (0.6, end), (1, end * 0.8)])
    air = lowpass(highpass(nz.white(n), r, 300), r, sweep)
    return mul(air, curve(n, [(0, 0), (0.55, level), (1, 0)]))


def hit(nz, r, n, hz, decay):
    body = mul(osc(curve(n, [(0, hz * 1.6), (0.1, hz), (1, hz * 0.7)]), r), expo(n, r, 0.0005, decay))
    smack = mul(lowpass(nz.white(n), r, 2500), expo(n, r, 0.0003, decay * 0.3))
    return mix(n, (0, body, 1.0), (0, smack, 1.2))


def punch(nz, r):
    n = samples(r, 0.32)
    m = int(0.16 * r)
    return normalise(drive(mix(n, (0, swing(nz, r, m, 800, 2500, 1.0), 0.6),
                               (m, hit(nz, r, n - m, 130, 0.05), 1.0)), 1.5), 0.85)


def kick(nz, r):
    n = samples(r, 0.42)
    m = int(0.22 * r)
    return normalise(drive(mix(n, (0, swing(nz, r, m, 500, 1800, 1.0), 0.7),
                               (m, hit(nz, r, n - m, 90, 0.08), 1.0)), 1.6), 0.9)


def stomp(nz, r):
    # The ground struck: a deep boom, a crack and falling rubble.
    n = samples(r, 1.2)
    quake = mul(osc(curve(n, [(0, 70), (0.2, 32), (1, 26)]), r), expo(n, r, 0.002, 0.25))
    crack = mul(lowpass(nz.white(n), r, [300 + 5000 * math.exp(-i / (0.02 * r)) for i in range(n)]),
                expo(n, r, 0.001, 0.12))
    rubble = mul(lowpass(crackles(nz, n, r, 40, 0.01), r, 1500), curve(n, [(0, 0), (0.15, 1), (1, 0)]))
    return normalise(drive(mix(n, (0, quake, 1.2), (0, crack, 1.0), (0, rubble, 0.8)), 2.0), 0.95)


def transform(nz, r):
    # Parts shifting into place: a servo whine rising, clunks as they lock.
    n = samples(r, 1.3)
    whine_f = curve(n, [(0, 300), (0.7, 1400), (1, 1600)])
    whine = mul(mix(n, (0, osc(whine_f, r, "square"), 0.5), (0, osc([f * 1.5 for f in whine_f], r), 0.3)),
                curve(n, [(0, 0), (0.1, 0.5), (0.75, 0.6), (0.9, 0)]))
    whine = lowpass(whine, r, 2500)
    parts = [(0, whine, 0.6)]
    for k, at in enumerate((0.15, 0.42, 0.66, 0.9, 1.05)):
        m = int(0.18 * r)
        parts.append((int(at * r), hit(nz, r, m, 150 + 40 * k, 0.04), 0.9))
        parts.append((int(at * r), mul(highpass(nz.white(m), r, 3000), expo(m, r, 0.0003, 0.01)), 0.3))
    return normalise(drive(mix(n, *parts), 1.4), 0.85)


def transform_rev(nz, r):
    # The same shift undone: the forward sound played backwards.
    return list(reversed(transform(Noise("transform"), r)))


def morph(nz, r):
    # The energy of a changing body: a shimmering, swelling chord.
    n = samples(r, 1.6)
    parts = []
    for k, f in enumerate((220, 277, 330, 440)):
        sweep = curve(n, [(0, f * 0.5), (0.6, f), (1, f * 1.05)])
        wob = [v * (1 + 0.01 * math.sin(TAU * (4 + k) * i / r)) for i, v in enumerate(sweep)]
        parts.append((0, osc(wob, r, "saw"), 0.3))
    tone = lowpass(mix(n, *parts), r, curve(n, [(0, 300), (0.6, 3000), (1, 800)]))
    shimmer = mul(highpass(nz.white(n), r, 4000), curve(n, [(0, 0), (0.6, 0.3), (1, 0)]))
    return normalise(mul(mix(n, (0, tone, 1.0), (0, shimmer, 1.0)), curve(n, [(0, 0), (0.3, 1), (0.8, 0.8), (1, 0)])),
                     0.7)


def scream(nz, r):
    # A frightened voice: a wavering tone through vowel formants, rising.
    n = samples(r, 0.75)
    f = curve(n, [(0, 420), (0.25, 780), (0.8, 700), (1, 520)])
    vib = [v * (1 + 0.03 * math.sin(TAU * 7 * i / r)) for i, v in enumerate(f)]
    src = mix(n, (0, osc(vib, r, "saw"), 1.0), (0, lowpass(nz.white(n), r, 3000), 0.15))
    voice = mix(n, (0, bandpass(src, r, 900, 4.0), 1.0), (0, bandpass(src, r, 1500, 5.0), 0.8),
                (0, bandpass(src, r, 2800, 6.0), 0.35))
    env = curve(n, [(0, 0), (0.08, 1), (0.75, 0.8), (1, 0)])
    return normalise(mul(voice, env), 0.7)


def fall(nz, r):
    # A body falling: a scuff and a heavy thud.
    n = samples(r, 0.5)
    scuff = mul(bandpass(nz.white(n), r, 1000, 1.0), curve(n, [(0, 0), (0.2, 0.6), (0.4, 0), (1, 0)]))
    m = n - int(0.2 * r)
    thud = mix(m, (0, mul(osc(curve(m, [(0, 90), (1, 45)]), r), expo(m, r, 0.001, 0.06)), 1.0),
               (0, mul(lowpass(nz.white(m), r, 600), expo(m, r, 0.001, 0.03)), 1.0))
    return normalise(mix(n, (0, scuff, 0.6), (int(0.2 * r), thud, 1.0)), 0.7)


# name: (maker, sample rate, loops in the scenes)
SOUNDS = {
    "click": (ui_click, 22050, False),
    "tick": (ui_tick, 22050, False),
    "start": (ui_start, 22050, False),
    "buy": (ui_buy, 22050, False),
    "refuse": (ui_refuse, 16000, False),
    "win": (win, 16000, False),
    "lose": (lose, 16000, False),
    "music": (music, 11025, True),
    "ambience": (city, 11025, True),
    "sea": (sea, 11025, True),
    "underwater": (underwater, 11025, True),
    "blast": (blast, 16000, False),
    "explosion": (explosion, 16000, False),
    "missile_hit": (missile_hit, 16000, False),
    "fire": (fire, 16000, True),
    "dragon_fire": (dragon_fire, 16000, True),
    "roar": (roar, 16000, True),
    "engine": (car_engine, 11025, True),
    "idle": (car_idle, 11025, True),
    "jet": (jet, 16000, True),
    "shark_swim": (shark_swim, 11025, True),
    "rush": (rush, 11025, True),
    "gun0": (gun0, 22050, False),
    "gun1": (gun1, 22050, False),
    "gun2": (gun2, 22050, False),
    "shark_guns": (shark_guns, 22050, True),
    "soldier_gun": (soldier_gun, 22050, False),
    "gun_mode": (gun_mode, 22050, False),
    "impact": (impact, 22050, False),
    "missile_launch": (missile_launch, 16000, False),
    "missile_flight": (missile_flight, 16000, True),
    "robot_step": (robot_step, 16000, False),
    "step": (step, 16000, False),
    "punch": (punch, 16000, False),
    "kick": (kick, 16000, False),
    "stomp": (stomp, 16000, False),
    "transform": (transform, 16000, False),
    "transform_rev": (transform_rev, 16000, False),
    "morph": (morph, 16000, False),
    "scream": (scream, 16000, False),
    "fall": (fall, 16000, False),
}


def render(name):
    """The sound's 16-bit samples and its sample rate."""
    maker, rate, looped = SOUNDS[name]
    x = maker(Noise(name), rate)
    # No offset from zero: it would waste headroom and click where a voice
    # starts or stops. A loop loses its mean (which keeps its seam); a
    # single sound goes through a blocker below hearing, then fades at its ends.
    if looped:
        mean = sum(x) / len(x)
        x = [v - mean for v in x]
        # Started where it crosses zero, so a loop starts without a click;
        # turning a loop round keeps its seam.
        at = min(range(len(x)), key=lambda i: abs(x[i]) + abs(x[i - 1]))
        x = x[at:] + x[:at]
    else:
        x = fade(highpass(x, rate, 15), rate)
    top = max(abs(v) for v in x)
    if top > 1:
        x = [v / top for v in x]
    pcm = array.array("h", (max(-32767, min(32767, int(round(v * 32767)))) for v in x))
    return pcm, rate


def write(folder, name):
    pcm, rate = render(name)
    if sys.byteorder == "big":
        pcm.byteswap()
    path = os.path.join(folder, name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())
    return path


def write_all(folder, names=None, prune=False):
    """Writes the named sounds (all when none); `prune` also removes the
    folder's other WAV files, left from sounds that are no longer made."""
    os.makedirs(folder, exist_ok=True)
    names = list(names or SOUNDS)
    if prune:
        for f in os.listdir(folder):
            if f.endswith(".wav") and f[:-4] not in names:
                os.remove(os.path.join(folder, f))
    return [write(folder, n) for n in names]


def main(argv):
    ap = argparse.ArgumentParser(description="Writes the games' sounds as WAV files.")
    ap.add_argument("--out", help="folder to write NAME.wav into")
    ap.add_argument("--list", action="store_true", help="print each sound's name, rate and length")
    ap.add_argument("names", nargs="*")
    a = ap.parse_args(argv)
    unknown = [n for n in a.names if n not in SOUNDS]
    if unknown:
        ap.error("unknown sound " + ", ".join(unknown))
    if a.list:
        for n in a.names or SOUNDS:
            pcm, rate = render(n)
            print("%-16s %6d Hz %6.3f s%s" % (n, rate, len(pcm) / rate, " loop" if SOUNDS[n][2] else ""))
        return 0
    if not a.out:
        ap.error("--out or --list is required")
    write_all(a.out, a.names)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
