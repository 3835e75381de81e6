"""The application's icon: the rack in miniature, the three modules side by
side in their paint (preamp, compressor, EQ), each with a knob.

Drawn at 128 x 128 and rendered at 256 x 256, the size desktops show in their
menus; no legends, as none would read at menu size."""

from artlib import Svg, blur_filter, circle, grain_filter, line, linear_gradient, polar, radial_gradient, rect
from faceplate_cuvo import PAINT as EQ_PAINT, PAINT_DARK as EQ_PAINT_DARK
from faceplate_dorn import PAINT as PRE_PAINT, PAINT_DARK as PRE_PAINT_DARK
from faceplate_pelk import AMBER, PAINT as COMP_PAINT, PAINT_DARK as COMP_PAINT_DARK
from widgets import CHROME, LAMP_COLOURS

SIZE = 128.0
PLATE_W, PLATE_H = 32.0, 92.0
PLATE_TOP = 18.0
PLATES = (  # paint, its darker end, pointer angle, lamp colour
    (PRE_PAINT, PRE_PAINT_DARK, -60, "red"),
    (COMP_PAINT, COMP_PAINT_DARK, 20, "yellow"),
    (EQ_PAINT, EQ_PAINT_DARK, 75, "blue"),
)


def draw():
    svg = Svg(0, 0, SIZE, SIZE)
    # The frame, dark anodised as the window's, with rounded corners and a soft
    # shadow so it stands on light and dark menus alike.
    rect(svg, 5, 7, 118, 118, "#000000", rx=18, opacity=0.45, filter=blur_filter(svg, 2.5))
    rect(svg, 4, 4, 120, 120, linear_gradient(svg, [(0, "#4a4c50"), (0.5, "#35373a"), (1, "#232427")]), rx=18)
    rect(svg, 4.5, 4.5, 119, 119, "none", rx=17.6, stroke="#ffffff", stroke_opacity=0.18, stroke_width=1)
    rect(svg, 12, PLATE_TOP - 2, 104, PLATE_H + 4, "#000000", rx=3)
    for index, (paint, paint_dark, angle, lamp) in enumerate(PLATES):
        module(svg, 14 + index * (PLATE_W + 2), paint, paint_dark, angle, lamp)
    return svg


def module(svg, x, paint, paint_dark, angle, lamp):
    """One faceplate: paint, a knob with its pointer at the given angle and a lit lamp."""
    rect(svg, x, PLATE_TOP, PLATE_W, PLATE_H, linear_gradient(svg, [(0, paint), (1, paint_dark)], 0, 0, 0.35, 1), rx=1.5)
    rect(svg, x, PLATE_TOP, PLATE_W, PLATE_H, "#000000", rx=1.5, filter=grain_filter(svg, 0.06))
    rect(svg, x + 0.4, PLATE_TOP + 0.4, PLATE_W - 0.8, PLATE_H - 0.8, "none", rx=1.3, stroke="#ffffff",
         stroke_opacity=0.12, stroke_width=0.8)
    cx = x + PLATE_W / 2

    # Scale dots around the knob: cream, amber on the compressor as its legends are.
    kcy = PLATE_TOP + 30
    for step in range(7):
        dx, dy = polar(cx, kcy, 14.2, -135 + step * 45)
        circle(svg, dx, dy, 0.9, AMBER if paint == COMP_PAINT else "#ece5d3", opacity=0.85)
    circle(svg, cx + 0.8, kcy + 1.4, 11.5, "#000000", opacity=0.6, filter=blur_filter(svg, 1.2))
    circle(svg, cx, kcy, 11.5, radial_gradient(svg, [(0, "#3b3c40"), (0.7, "#202124"), (1, "#111113")], 0.38, 0.32, 0.75))
    circle(svg, cx, kcy, 11.5, "none", stroke="#000000", stroke_opacity=0.7, stroke_width=0.6)
    px, py = polar(cx, kcy, 10.0, angle)
    qx, qy = polar(cx, kcy, 5.5, angle)
    line(svg, qx, qy, px, py, "#f3eedf", 2.0, stroke_linecap="round")
    circle(svg, cx, kcy, 4.6, linear_gradient(svg, CHROME, 0.15, 0, 0.85, 1))

    # A lit lamp below: chrome bezel, glowing lens.
    core, body, edge = LAMP_COLOURS[lamp]
    lcy = PLATE_TOP + 70
    circle(svg, cx, lcy, 9.0, body, opacity=0.3, filter=blur_filter(svg, 2.0))
    circle(svg, cx, lcy, 7.6, linear_gradient(svg, CHROME, 0.15, 0, 0.85, 1))
    circle(svg, cx, lcy, 5.8, radial_gradient(svg, [(0, core), (0.45, body), (1, edge)], 0.5, 0.5, 0.55))
