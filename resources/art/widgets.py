"""Pictures of the controls and of the window frame.

Each function returns an Svg in display units; render.py renders it at twice
that size (a 166 x 166 knob picture is an 83 x 83 drawing)."""

import math

from artlib import (Svg, attrs, blur_filter, brushed_filter, circle, fmt, label, line, linear_gradient, path,
                    polar, radial_gradient, rect)

CHROME = [(0, "#f4f4f2"), (0.35, "#c9cacb"), (0.55, "#8d8f93"), (0.8, "#d7d8d9"), (1, "#6c6e72")]


# ---------------------------------------------------------------------------
# Knob: body, pointer (the one rotated layer) and cap, all 83 x 83

KNOB = 83.0
KC = KNOB / 2


def knob_body():
    svg = Svg(0, 0, KNOB, KNOB)
    # Shadow on the plate, falling down and right.
    circle(svg, KC + 1.6, KC + 2.6, 36.5, "#000000", opacity=0.6, filter=blur_filter(svg, 2.2))
    # Knurled skirt.
    circle(svg, KC, KC, 36.5, linear_gradient(svg, [(0, "#4a4b4f"), (1, "#141416")], 0, 0, 0.6, 1))
    for i in range(72):
        x1, y1 = polar(KC, KC, 33.2, i * 5)
        x2, y2 = polar(KC, KC, 36.3, i * 5)
        line(svg, x1, y1, x2, y2, "#000000", 0.9, stroke_opacity=0.55)
    circle(svg, KC, KC, 36.5, "none", stroke="#ffffff", stroke_opacity=0.12, stroke_width=0.6)
    # Body: dark, softly domed, with fixed streaks of light from the upper left.
    circle(svg, KC, KC, 31.5, radial_gradient(svg, [(0, "#3b3c40"), (0.7, "#202124"), (1, "#111113")],
                                             0.38, 0.32, 0.75))
    streaks = blur_filter(svg, 1.1)
    for angle, width, alpha in ((-52, 9, 0.20), (-38, 3, 0.16), (128, 8, 0.10), (142, 3, 0.08)):
        a0, a1 = angle - width / 2, angle + width / 2
        p0 = polar(KC, KC, 30.5, a0)
        p1 = polar(KC, KC, 30.5, a1)
        path(svg, f"M{fmt(KC)},{fmt(KC)} L{fmt(p0[0])},{fmt(p0[1])} A30.5,30.5 0 0 1 {fmt(p1[0])},{fmt(p1[1])} Z",
             fill="#ffffff", opacity=alpha, filter=streaks)
    circle(svg, KC, KC, 31.5, "none", stroke="#000000", stroke_opacity=0.7, stroke_width=0.8)
    path(svg, arc_path(KC, KC, 31.0, -110, 10), stroke="#ffffff", stroke_opacity=0.22, stroke_width=0.8)
    return svg


def knob_pointer():
    svg = Svg(0, 0, KNOB, KNOB)
    rect(svg, KC - 1.55, KC - 30.0, 3.1, 13.5, "#000000", rx=1.5, opacity=0.45, transform="translate(0.4 0.6)")
    rect(svg, KC - 1.45, KC - 30.0, 2.9, 13.5, "#f3eedf", rx=1.4)
    return svg


def knob_cap():
    svg = Svg(0, 0, KNOB, KNOB)
    circle(svg, KC + 0.7, KC + 1.2, 15.5, "#000000", opacity=0.55, filter=blur_filter(svg, 1.4))
    circle(svg, KC, KC, 15.0, linear_gradient(svg, CHROME, 0.15, 0, 0.85, 1))
    # Machined face: concentric rings with a soft sheen.
    for r in (13.2, 10.8, 8.2, 5.4):
        circle(svg, KC, KC, r, "none", stroke="#ffffff", stroke_opacity=0.10, stroke_width=0.5)
    circle(svg, KC, KC, 13.0, radial_gradient(svg, [(0, "#ffffff", 0.55), (1, "#ffffff", 0)], 0.32, 0.28, 0.6))
    circle(svg, KC, KC, 15.0, "none", stroke="#3a3b3e", stroke_width=0.7)
    return svg


def arc_path(cx, cy, r, a0, a1):
    p0 = polar(cx, cy, r, a0)
    p1 = polar(cx, cy, r, a1)
    large = 1 if abs(a1 - a0) > 180 else 0
    return f"M{fmt(p0[0])},{fmt(p0[1])} A{fmt(r)},{fmt(r)} 0 {large} 1 {fmt(p1[0])},{fmt(p1[1])}"


# ---------------------------------------------------------------------------
# Toggle switch, 40 x 47: a hex nut and bushing, and one of three levers

SW_W, SW_H = 40.0, 47.0
SX, SY = SW_W / 2, SW_H / 2


def switch_mount():
    svg = Svg(0, 0, SW_W, SW_H)
    hexagon = " ".join(f"{fmt(p[0])},{fmt(p[1])}" for p in (polar(SX, SY, 12.5, 30 + 60 * i) for i in range(6)))
    svg.add(f'<polygon {attrs(points=hexagon, fill="#000000", opacity=0.5, transform="translate(1 1.5)", filter=blur_filter(svg, 1))}/>')
    svg.add(f'<polygon {attrs(points=hexagon, fill=linear_gradient(svg, CHROME, 0.1, 0, 0.9, 1), stroke="#3b3c3f", stroke_width=0.5)}/>')
    circle(svg, SX, SY, 7.2, linear_gradient(svg, [(0, "#5b5d61"), (0.5, "#d9dadb"), (1, "#505257")], 0, 0, 1, 1))
    circle(svg, SX, SY, 4.6, radial_gradient(svg, [(0, "#0c0c0c"), (1, "#2c2d30")]))
    return svg


def switch_lever(direction):
    """direction: -1 up, +1 down, 0 pointing at the viewer."""
    svg = Svg(0, 0, SW_W, SW_H)
    metal = linear_gradient(svg, [(0, "#8a8c90"), (0.3, "#f6f6f4"), (0.55, "#b5b7ba"), (1, "#5d5f63")], 0, 0, 1, 0)
    if direction == 0:
        circle(svg, SX + 1.2, SY + 1.8, 5.8, "#000000", opacity=0.55, filter=blur_filter(svg, 1.0))
        circle(svg, SX, SY, 5.6, radial_gradient(svg, [(0, "#ffffff"), (0.45, "#cfd0d2"), (1, "#5a5c60")],
                                                0.38, 0.35, 0.7))
        return svg
    tip_y = SY + direction * 20.5
    # The lever tapers from the bushing to a rounded tip, with a shadow beside it.
    d = (f"M{fmt(SX - 3.4)},{fmt(SY)} L{fmt(SX - 2.3)},{fmt(tip_y)} "
         f"A2.3,2.3 0 0 {0 if direction < 0 else 1} {fmt(SX + 2.3)},{fmt(tip_y)} L{fmt(SX + 3.4)},{fmt(SY)} Z")
    path(svg, d, "#000000", opacity=0.45, transform="translate(2 2.5)", filter=blur_filter(svg, 1.1))
    path(svg, d, metal, stroke="#45474b", stroke_width=0.4)
    circle(svg, SX, SY, 3.8, radial_gradient(svg, [(0, "#f2f2f0"), (1, "#7c7e82")], 0.4, 0.35, 0.7))
    circle(svg, SX, tip_y, 2.6, radial_gradient(svg, [(0, "#ffffff"), (1, "#9a9ca0")], 0.35, 0.35, 0.7))
    return svg


# ---------------------------------------------------------------------------
# Lamp buttons, 60 x 60: chrome bezel and a coloured lens, dark or lit

LAMP = 60.0
LC = LAMP / 2
LAMP_COLOURS = {
    # lens when lit: core, body, edge
    "yellow": ("#fff4c2", "#ffb820", "#a35a00"),
    "red": ("#ffd2b8", "#ff4a1a", "#8a1000"),
    "green": ("#e4ffd0", "#52e02a", "#1d6a08"),
    "blue": ("#d8ecff", "#3a9bff", "#0b3f8a"),
}


def lamp(colour, lit):
    core, body, edge = LAMP_COLOURS[colour]
    svg = Svg(0, 0, LAMP, LAMP)
    circle(svg, LC + 1.2, LC + 2.0, 23.5, "#000000", opacity=0.6, filter=blur_filter(svg, 1.8))
    circle(svg, LC, LC, 23.0, linear_gradient(svg, CHROME, 0.15, 0, 0.85, 1))
    circle(svg, LC, LC, 23.0, "none", stroke="#2c2d30", stroke_width=0.6)
    circle(svg, LC, LC, 18.6, linear_gradient(svg, [(0, "#45474b"), (1, "#e6e6e4")], 0, 0, 0.4, 1))
    circle(svg, LC, LC, 17.4, "#0a0a0a")
    if lit:
        circle(svg, LC, LC, 17.0, radial_gradient(svg, [(0, core), (0.45, body), (1, edge)], 0.5, 0.5, 0.55))
        circle(svg, LC, LC, 22.0, body, opacity=0.25, filter=blur_filter(svg, 3.0))
    else:
        dark = mix(edge, "#000000", 0.55)
        circle(svg, LC, LC, 17.0, radial_gradient(svg, [(0, mix(body, "#000000", 0.62)), (1, dark)], 0.45, 0.4, 0.6))
    # Fresnel rings of the lens and a reflection of the room light.
    for r in (13.5, 10.0, 6.5):
        circle(svg, LC, LC, r, "none", stroke="#ffffff", stroke_opacity=0.10 if lit else 0.06, stroke_width=0.6)
    path(svg, arc_path(LC, LC, 14.0, -80, -10), stroke="#ffffff", stroke_opacity=0.45, stroke_width=2.0,
         stroke_linecap="round", filter=blur_filter(svg, 0.6))
    return svg


def mix(a, b, t):
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(ca, cb))


# ---------------------------------------------------------------------------
# Link button, 50 x 50: a white chain link

def link(on):
    """Two interlocked links, drawn heavy enough to read at 15 x 15."""
    svg = Svg(0, 0, 50, 50)
    svg.add(f'<g opacity="{fmt(1.0 if on else 0.5)}" transform="rotate(-45 25 25)">')
    for cx in (16.5, 33.5):
        rect(svg, cx - 13 + 0.8, 25 - 7 + 1.2, 26, 14, "none", rx=7, stroke="#000000", stroke_opacity=0.45,
             stroke_width=6)
        rect(svg, cx - 13, 25 - 7, 26, 14, "none", rx=7, stroke="#ffffff", stroke_width=5)
    svg.add("</g>")
    return svg


# ---------------------------------------------------------------------------
# Lit LEDs, 17 x 17

LED_COLOURS = {
    "green": ("#eaffd8", "#5cf03a", "#1f7a0c"),
    "yellow": ("#fff8d0", "#ffc21c", "#9c5c00"),
    "red": ("#ffe0d0", "#ff3a1c", "#8c0c00"),
}


def led(colour):
    core, body, edge = LED_COLOURS[colour]
    svg = Svg(0, 0, 17, 17)
    circle(svg, 8.5, 8.5, 8.2, body, opacity=0.45, filter=blur_filter(svg, 1.6))
    circle(svg, 8.5, 8.5, 5.4, radial_gradient(svg, [(0, core), (0.5, body), (1, edge)], 0.5, 0.5, 0.55))
    circle(svg, 7.2, 6.9, 1.4, "#ffffff", opacity=0.65)
    return svg


# ---------------------------------------------------------------------------
# Window: the rack frame (940 x 565) and the reorder arrows (19 x 10)

def arrow(direction):
    svg = Svg(0, 0, 19, 10)
    d = "M2,5 L11,0.8 L11,3.4 L17.5,3.4 L17.5,6.6 L11,6.6 L11,9.2 Z"
    transform = None if direction < 0 else "translate(19 0) scale(-1 1)"
    path(svg, d, "#ffffff", transform=transform)
    return svg


def rack_frame():
    w, h = 940.0, 565.0
    svg = Svg(0, 0, w, h)
    # Dark anodised, brushed aluminium: white legends on it stay legible.
    # (Rounded corners: the frame is a part, not a screen rectangle.)
    rect(svg, 0, 0, w, h, linear_gradient(svg, [(0, "#4a4c50"), (0.5, "#35373a"), (1, "#2a2b2e")]), rx=4)
    rect(svg, 0, 0, w, h, "#000000", rx=4, filter=brushed_filter(svg, 0.16, seed=11))
    rect(svg, 0.5, 0.5, w - 1, h - 1, "none", rx=3.6, stroke="#ffffff", stroke_opacity=0.16, stroke_width=1)
    path(svg, f"M4,{fmt(h - 1)} H{fmt(w - 4)} M{fmt(w - 1)},{fmt(h - 4)} V4", stroke="#000000", stroke_opacity=0.6,
         stroke_width=2)
    # The interior the panels sit in, with a thin shadow line on its upper edge.
    rect(svg, 19, 19, w - 38, h - 38, "#000000")
    line(svg, 19, 19.5, w - 19, 19.5, "#000000", 1)
    line(svg, 19, h - 18.5, w - 19, h - 18.5, "#ffffff", 0.8, stroke_opacity=0.15)
    for x in (w / 3, 2 * w / 3):
        line(svg, x, 19, x, h - 19, "#3c3d40", 1)
    # Rack ears' mounting holes.
    for x in (8, w - 8):
        for y in (h * 0.25, h * 0.75):
            rect(svg, x - 3, y - 9, 6, 18, "#0c0c0d", rx=3)
            rect(svg, x - 3, y - 9, 6, 18, "none", rx=3, stroke="#ffffff", stroke_opacity=0.12, stroke_width=0.6)
    return svg
