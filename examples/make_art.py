#!/usr/bin/python3
"""Draws Pincel's sample pictures from nothing but arithmetic.

present.png: a sunset over mountains and a lake (320 x 200, for crudo)
eyes.png:    a pair of eyes (320 x 200, for pantalla)
toast.png:   a slice of buttered toast on a tablecloth (101 x 61, for recuadro)

Each picture is drawn at four times its size and averaged down, so edges are smooth.
Needs numpy and Pillow (Debian: python3-numpy, python3-pil).
"""
import sys

import numpy as np
from PIL import Image

SS = 4  # samples per pixel each way


def grid(w, h):
    """Pixel coordinates of every sample, in output pixels."""
    ys, xs = np.mgrid[0:h * SS, 0:w * SS].astype(np.float64)
    return (xs + 0.5) / SS, (ys + 0.5) / SS


def shrink(img):
    h, w = img.shape[0] // SS, img.shape[1] // SS
    return img.reshape(h, SS, w, SS, -1).mean(axis=(1, 3))


def ramp(t, stops):
    """Colour along a gradient of (position, (r, g, b)) stops."""
    t = np.clip(t, 0.0, 1.0)
    pos = np.array([p for p, _ in stops])
    cols = np.array([c for _, c in stops], dtype=np.float64)
    return np.stack([np.interp(t, pos, cols[:, k]) for k in range(3)], axis=-1)


def mix(a, b, t):
    t = np.clip(t, 0.0, 1.0)[..., None]
    return a * (1 - t) + b * t


def smooth(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def ridge(x, rng, octaves, base, amp, scale):
    """A mountain ridge line: sum of sines at doubling frequencies."""
    y = np.full_like(x, base)
    for o in range(octaves):
        f = scale * 2 ** o
        y += amp / 1.9 ** o * np.sin(x * f + rng.uniform(0, 2 * np.pi))
    return y


def save(rgb, path, alpha=None):
    arr = np.clip(np.rint(rgb), 0, 255).astype(np.uint8)
    if alpha is not None:
        a = np.clip(np.rint(alpha * 255), 0, 255).astype(np.uint8)
        Image.fromarray(np.dstack([arr, a]), "RGBA").save(path, optimize=True)
    else:
        Image.fromarray(arr, "RGB").save(path, optimize=True)


def present(path):
    rng = np.random.default_rng(1913)
    w, h, water = 320, 200, 142.0
    x, y = grid(w, h)

    sky = ramp(y / water, [(0.0, (18, 10, 52)), (0.35, (72, 24, 104)), (0.62, (170, 44, 110)),
                           (0.82, (246, 104, 82)), (1.0, (255, 196, 110))])
    sx, sy, sr = 160.0, 116.0, 44.0
    d = np.hypot(x - sx, (y - sy) * 1.1)
    sky += (np.exp(-np.maximum(d - sr, 0) / 26.0) * 90)[..., None] * np.array([1.0, 0.55, 0.25])

    # The sun, banded in its lower half as it sinks.
    sun_col = ramp((y - (sy - sr)) / (2 * sr), [(0.0, (255, 246, 150)), (0.55, (255, 170, 80)),
                                               (1.0, (255, 96, 70))])
    band_y = y - (sy - 18)
    period = 7.0
    gap = np.clip(0.8 + band_y / 7.0, 0, 6)
    banded = (band_y > 0) & (np.mod(band_y, period) < gap)
    in_sun = (np.hypot(x - sx, y - sy) < sr) & ~banded
    scene = np.where(in_sun[..., None], sun_col, sky)

    # Three ranges, far to near: lighter and lower-contrast far away.
    layers = [
        (ridge(x[0], rng, 5, 114, 9, 0.021) + 16 * np.exp(-((x[0] - sx) / 38) ** 2),
         (150, 60, 124), (96, 36, 100)),
        (ridge(x[0], rng, 5, 126, 8, 0.033), (92, 30, 92), (56, 18, 70)),
        (ridge(x[0], rng, 5, 134, 6, 0.05) + 3 * np.sin(x[0] * 0.012), (44, 14, 52),
         (24, 8, 34)),
    ]
    for top, rim, body in layers:
        below = y >= top[None, :]
        depth = (y - top[None, :]) / 22.0
        col = mix(np.array(rim, float) * np.ones_like(scene), np.array(body, float), depth)
        scene = np.where(below[..., None], col, scene)

    # The lake mirrors what is above the shore, rippled and darkened.
    shore = y >= water
    depth = (y - water) / (h - water)
    ry = water - (y - water) * 1.15 - 1.2 * np.sin(y * 2.1 + x * 0.04)
    rx = x + 1.6 * np.sin(y * 1.3) * (0.3 + depth)
    iy = np.clip((ry * SS).astype(int), 0, h * SS - 1)
    ix = np.clip((rx * SS).astype(int), 0, w * SS - 1)
    mirrored = scene[iy, ix] * (0.72 - 0.32 * depth)[..., None]
    glint = (np.abs(x - sx) < 18 + 10 * depth + 6 * np.sin(y * 0.37)) & (np.sin(y * 2.3) > 0.8)
    mirrored = np.where((glint & shore)[..., None], mirrored * 0.5 + np.array([255, 170, 100]) * 0.5,
                        mirrored)
    scene = np.where(shore[..., None], mirrored, scene)

    img = shrink(scene)
    # Stars, faint near the glow.
    for _ in range(90):
        px, py = rng.integers(0, w), rng.integers(0, 70)
        if np.hypot(px - sx, py - sy) < sr + 40:
            continue
        b = rng.uniform(0.35, 1.0) * (1 - py / 90)
        img[py, px] = img[py, px] * (1 - b) + np.array([255, 240, 220]) * b
    save(img, path)


def eyes(path):
    rng = np.random.default_rng(7)
    w, h = 320, 200
    x, y = grid(w, h)

    skin = ramp(y / h, [(0.0, (222, 164, 132)), (0.5, (236, 182, 150)), (1.0, (206, 146, 118))])
    vign = np.hypot((x - 160) / 200, (y - 100) / 130)
    img = skin * (1.02 - 0.25 * vign ** 2)[..., None]

    for cx, look, side in ((92.0, 6.0, -1), (228.0, 6.0, 1)):
        cy, half = 108.0, 54.0
        u = (x - cx) / half
        # Almond: the outer corner lifts a little.
        tilt = 4.0 * u * side
        span = np.clip(1 - u ** 2, 0, None)
        top = cy - 36 * span ** 0.8 - tilt
        bottom = cy + 22 * span ** 0.9 - tilt * 0.5
        inside = (np.abs(u) < 1) & (y > top) & (y < bottom)

        # Brows and the crease above the lid.
        bu = (x - cx - side * 4) / 60
        brow_y = cy - 56 - 12 * np.clip(1 - bu ** 2, 0, None) ** 0.7
        brow_w = (1.0 + 6.0 * np.clip(1 - ((x - cx + side * 10) / 62) ** 2, 0, None) ** 0.6) * \
            np.clip(1 - bu ** 6, 0, None) ** 0.5
        brow = (np.abs(y - brow_y) < brow_w) & (np.abs(bu) < 1)
        shade = 0.75 + 0.25 * smooth(-brow_w - 1e-6, brow_w + 1e-6, y - brow_y)
        img = np.where(brow[..., None], mix(img, np.array([70, 40, 28.0]), shade), img)
        crease = np.abs(y - (top - 13 * span ** 0.5)) < 1.6 * span
        img = np.where(crease[..., None], img * 0.8, img)
        lid_shadow = smooth(16, 0, top - y) * (np.abs(u) < 1) * (y < top)
        img *= (1 - 0.18 * lid_shadow)[..., None]

        # Sclera, shaded towards the lids and pink at the corners.
        edge = np.minimum(y - top, bottom - y)
        sclera = ramp(edge / 14, [(0.0, (196, 170, 168)), (0.5, (236, 230, 226)),
                                  (1.0, (250, 248, 244))])
        sclera = mix(sclera, np.array([226, 150, 150.0]), smooth(0.75, 1.0, np.abs(u)) * 0.7)

        # Iris: rays around the pupil, a dark outer ring, a lighter ring by the pupil.
        ix, iy, ir = cx + look * side * 0.3 + look, cy - 4, 27.0
        r = np.hypot(x - ix, y - iy)
        a = np.arctan2(y - iy, x - ix)
        rays = 0.82 + 0.18 * np.sin(a * 37 + 3 * np.sin(a * 11)) * np.sin(r * 0.9)
        iris = ramp(r / ir, [(0.0, (40, 120, 90)), (0.35, (150, 180, 70)), (0.55, (60, 150, 110)),
                             (0.88, (26, 92, 96)), (1.0, (14, 40, 50))]) * rays[..., None]
        eye = np.where((r < ir)[..., None], iris, sclera)
        eye = np.where((r < 10.5)[..., None], np.array([8, 8, 12.0]), eye)
        eye *= (1 - 0.45 * smooth(9, 0, y - top))[..., None]  # the lid's shadow on the eye
        for hx, hy, hr in ((ix - 10, iy - 10, 5.5), (ix + 8, iy + 7, 2.2)):
            eye = np.where((np.hypot(x - hx, y - hy) < hr)[..., None], np.array([255, 255, 250.0]),
                           eye)
        img = np.where(inside[..., None], eye, img)

        # Lid lines and lashes.
        liner = (np.abs(y - top) < 2.2 * span ** 0.4 + 0.6) & (np.abs(u) < 1.02)
        img = np.where(liner[..., None], np.array([30, 18, 18.0]), img)
        lower = (np.abs(y - bottom) < 0.9) & (np.abs(u) < 0.95)
        img = np.where(lower[..., None], mix(img, np.array([120, 70, 60.0]), 0.8), img)
        for k in range(17):
            t = -0.9 + 1.8 * k / 16
            lx = cx + t * half
            ly = cy - 36 * (1 - t ** 2) ** 0.8 - 4.0 * t * side
            ang = -np.pi / 2 + t * 0.9 + side * 0.25
            length = 9 + 6 * (1 - t ** 2) + 4 * (t * side > 0.3)
            ex, ey = lx + np.cos(ang) * length, ly + np.sin(ang) * length
            dx, dy = ex - lx, ey - ly
            s = np.clip(((x - lx) * dx + (y - ly) * dy) / (dx * dx + dy * dy), 0, 1)
            dist = np.hypot(x - (lx + s * dx), y - (ly + s * dy))
            lash = dist < 1.3 * (1 - 0.7 * s)
            img = np.where(lash[..., None], np.array([26, 16, 16.0]), img)

    img = shrink(img)
    img += rng.normal(0, 1.2, img.shape)  # a little skin grain
    save(img, path)


def toast(path):
    rng = np.random.default_rng(42)
    w, h = 101, 61
    x, y = grid(w, h)

    # Gingham: white, blue where one band crosses, dark blue where both do.
    bx = np.mod(x + 2, 10) < 5
    by = np.mod(y + 3, 10) < 5
    cloth = np.where((bx & by)[..., None], np.array([52, 82, 168.0]),
                     np.where((bx ^ by)[..., None], np.array([128, 156, 220.0]),
                              np.array([238, 240, 246.0])))

    def slice_sdf(px, py):
        cx, cy = 50.0, 30.5
        u, v = px - cx, py - cy
        qx, qy = np.abs(u) - 19.0, np.abs(v - 9.0) - 15.0
        box = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - 5
        c1 = np.hypot(u + 11, v + 11) - 15.5
        c2 = np.hypot(u - 11, v + 11) - 15.5
        return np.minimum(box, np.minimum(c1, c2))

    # A soft shadow below and to the right.
    shadow = smooth(4, -2, slice_sdf(x - 3, y - 3))
    img = cloth * (1 - 0.45 * shadow)[..., None]

    d = slice_sdf(x, y)
    crumb_t = smooth(-16, -3.5, d)
    crumb = ramp(crumb_t, [(0.0, (238, 184, 92)), (0.7, (214, 146, 60)), (1.0, (172, 100, 36))])
    pores = rng.random((h * SS // 2, w * SS // 2)) < 0.08
    pores = np.kron(pores, np.ones((2, 2), dtype=bool))
    crumb = np.where(pores[..., None], crumb * 0.82, crumb)
    crust = ramp(smooth(-3.5, 0, d), [(0.0, (150, 80, 30)), (1.0, (96, 50, 20))])
    bread = np.where((d > -3.5)[..., None], crust, crumb)
    img = np.where((d < 0)[..., None], bread, img)

    # A pat of butter, turned a little, melting at its edges.
    ang = 0.3
    u = (x - 52) * np.cos(ang) + (y - 34) * np.sin(ang)
    v = -(x - 52) * np.sin(ang) + (y - 34) * np.cos(ang)
    m = np.maximum(np.abs(u), np.abs(v))
    melt = (m < 12.5 + 1.5 * np.sin(np.arctan2(v, u) * 5)) & (d < -3)
    img = np.where(melt[..., None], mix(img, np.array([246, 214, 100.0]), 0.55), img)
    pat = m < 8.5
    butter = ramp((u + v + 17) / 34, [(0.0, (255, 250, 200)), (0.6, (250, 232, 150)),
                                     (1.0, (226, 196, 110))])
    img = np.where(pat[..., None], butter, img)
    gleam = (np.hypot(u + 3.5, v + 3.5) < 2.2)
    img = np.where(gleam[..., None], np.array([255, 255, 240.0]), img)

    save(shrink(img), path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    present(f"{out}/present.png")
    eyes(f"{out}/eyes.png")
    toast(f"{out}/toast.png")


if __name__ == "__main__":
    main()
