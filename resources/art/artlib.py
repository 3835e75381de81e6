"""Drawing kit for Trivanta's artwork: SVG text built in Python, rendered to
PNG by rsvg-convert (render.py).

Every picture is drawn in the units it is shown in on screen (panel pixels)
and rendered at twice that size. Light comes from the top left everywhere:
highlights on upper-left edges, shadows falling down and to the right.
"""

import math
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# Legends: one family, from Debian's fonts-roboto-unhinted.
FONT = "Roboto Condensed"

# Silk-screen colours.
INK = "#ece5d3"        # cream legends on dark paint
INK_DIM = "#b9b2a0"    # secondary legends
INK_DARK = "#1a1a1a"   # legends on light plates

# Knob travel, as the knob widget draws its pointer: +-148.5 degrees about 12 o'clock.
KNOB_SWEEP = 148.5


# ---------------------------------------------------------------------------
# Layout shared with the C++ panels

def read_layout(relative_path):
    """Named constants of a panel's layout header, as tuples of ints.

    Reads lines such as `constexpr ControlBounds gainKnob { 8, 70, 84, 84 };`
    and `constexpr int meterLedY[] { 125, 109, 93 };`, so the artwork and the
    controls take their positions from one place."""
    text = (ROOT / relative_path).read_text(encoding="utf-8")
    found = {}
    pattern = re.compile(r"constexpr\s+[\w:<>, ]+?\s+(\w+)\s*(?:\[\s*\d*\s*\])?\s*\{([-\d\s,.]*)\}")
    for match in pattern.finditer(text):
        values = [v.strip() for v in match.group(2).split(",") if v.strip()]
        found[match.group(1)] = tuple(float(v) if "." in v else int(v) for v in values)
    return found


def centre(bounds):
    x, y, w, h = bounds[:4]
    return x + w / 2.0, y + h / 2.0


# ---------------------------------------------------------------------------
# Documents

class Svg:
    """One SVG document: a viewBox in display units and a list of elements."""

    def __init__(self, view_x, view_y, view_w, view_h):
        self.view = (view_x, view_y, view_w, view_h)
        self.defs = []
        self.body = []
        self._ids = 0

    def uid(self, stem):
        self._ids += 1
        return f"{stem}{self._ids}"

    def add(self, element):
        self.body.append(element)

    def define(self, element):
        self.defs.append(element)

    def text(self):
        x, y, w, h = self.view
        return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="{fmt(x)} {fmt(y)} {fmt(w)} {fmt(h)}" '
                f'width="{fmt(w)}" height="{fmt(h)}">\n<defs>\n' + "\n".join(self.defs) + "\n</defs>\n"
                + "\n".join(self.body) + "\n</svg>\n")

    def with_view(self, view_x, view_y, view_w, view_h):
        """The same drawing seen through another window (the faceplate halves)."""
        other = Svg(view_x, view_y, view_w, view_h)
        other.defs, other.body = self.defs, self.body
        return other


def fmt(value):
    if isinstance(value, int):
        return str(value)
    text = f"{value:.3f}".rstrip("0").rstrip(".")
    return text if text not in ("", "-0") else "0"


def attrs(**kwargs):
    parts = []
    for key, value in kwargs.items():
        if value is None:
            continue
        name = key.rstrip("_").replace("_", "-")
        parts.append(f'{name}="{fmt(value) if isinstance(value, (int, float)) else value}"')
    return " ".join(parts)


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


# ---------------------------------------------------------------------------
# Paints

def linear_gradient(svg, stops, x1=0, y1=0, x2=0, y2=1, units="objectBoundingBox"):
    gid = svg.uid("lg")
    stop_text = "".join(f'<stop offset="{fmt(o)}" stop-color="{c}"'
                        + (f' stop-opacity="{fmt(a)}"' if a is not None else "") + "/>"
                        for o, c, a in (s if len(s) == 3 else (s[0], s[1], None) for s in stops))
    svg.define(f'<linearGradient id="{gid}" gradientUnits="{units}" x1="{fmt(x1)}" y1="{fmt(y1)}" '
               f'x2="{fmt(x2)}" y2="{fmt(y2)}">{stop_text}</linearGradient>')
    return f"url(#{gid})"


def radial_gradient(svg, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, units="objectBoundingBox"):
    gid = svg.uid("rg")
    stop_text = "".join(f'<stop offset="{fmt(o)}" stop-color="{c}"'
                        + (f' stop-opacity="{fmt(a)}"' if a is not None else "") + "/>"
                        for o, c, a in (s if len(s) == 3 else (s[0], s[1], None) for s in stops))
    focus = f' fx="{fmt(fx)}" fy="{fmt(fy)}"' if fx is not None else ""
    svg.define(f'<radialGradient id="{gid}" gradientUnits="{units}" cx="{fmt(cx)}" cy="{fmt(cy)}" '
               f'r="{fmt(r)}"{focus}>{stop_text}</radialGradient>')
    return f"url(#{gid})"


def blur_filter(svg, deviation):
    fid = svg.uid("blur")
    svg.define(f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
               f'<feGaussianBlur stdDeviation="{fmt(deviation)}"/></filter>')
    return f"url(#{fid})"


def brushed_filter(svg, strength=0.10, seed=3, horizontal=True):
    """Fine streaks of brushed metal, laid over a flat paint."""
    fid = svg.uid("brush")
    freq = "0.004 0.9" if horizontal else "0.9 0.004"
    svg.define(
        f'<filter id="{fid}" x="0" y="0" width="100%" height="100%" color-interpolation-filters="sRGB">'
        f'<feTurbulence type="fractalNoise" baseFrequency="{freq}" numOctaves="2" seed="{seed}" result="n"/>'
        f'<feColorMatrix in="n" type="matrix" values="0 0 0 0 1  0 0 0 0 1  0 0 0 0 1  '
        f'{fmt(strength * 3)} 0 0 0 {fmt(-strength)}" result="streaks"/>'
        f'<feComposite in="streaks" in2="SourceGraphic" operator="in"/>'
        f'</filter>')
    return f"url(#{fid})"


def grain_filter(svg, strength=0.05, seed=7):
    """A faint even grain, the texture of painted (not brushed) metal."""
    fid = svg.uid("grain")
    svg.define(
        f'<filter id="{fid}" x="0" y="0" width="100%" height="100%" color-interpolation-filters="sRGB">'
        f'<feTurbulence type="fractalNoise" baseFrequency="0.9" numOctaves="1" seed="{seed}" result="n"/>'
        f'<feColorMatrix in="n" type="matrix" values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  '
        f'{fmt(strength * 4)} 0 0 0 {fmt(-strength)}" result="g"/>'
        f'<feComposite in="g" in2="SourceGraphic" operator="in"/>'
        f'</filter>')
    return f"url(#{fid})"


# ---------------------------------------------------------------------------
# Shapes

def rect(svg, x, y, w, h, fill, rx=0, **extra):
    svg.add(f'<rect {attrs(x=x, y=y, width=w, height=h, rx=rx or None, fill=fill, **extra)}/>')


def circle(svg, cx, cy, r, fill, **extra):
    svg.add(f'<circle {attrs(cx=cx, cy=cy, r=r, fill=fill, **extra)}/>')


def path(svg, d, fill="none", **extra):
    svg.add(f'<path {attrs(d=d, fill=fill, **extra)}/>')


def line(svg, x1, y1, x2, y2, stroke, width, **extra):
    svg.add(f'<line {attrs(x1=x1, y1=y1, x2=x2, y2=y2, stroke=stroke, stroke_width=width, **extra)}/>')


def label(svg, x, y, text, size, fill=INK, anchor="middle", weight="bold", spacing=None, **extra):
    """A silk-screened legend; y is the baseline."""
    svg.add(f'<text {attrs(x=x, y=y, font_family=FONT, font_size=size, font_weight=weight, fill=fill, text_anchor=anchor, letter_spacing=spacing, **extra)}>'
            f"{escape(text)}</text>")


def centred_label(svg, cx, cy, text, size, **kwargs):
    """A legend centred on (cx, cy) vertically as well (cap height about 0.7 em)."""
    label(svg, cx, cy + size * 0.35, text, size, **kwargs)


def polar(cx, cy, radius, degrees):
    """Point at an angle measured clockwise from 12 o'clock."""
    a = math.radians(degrees)
    return cx + radius * math.sin(a), cy - radius * math.cos(a)


def taper_to_knob(parameter):
    """Knob position that shows a host value of a tapered knob (the level and
    boost knobs: the first 60 % of the travel covers values 0 to 0.15); the
    inverse of the panels' trivanta::taper::toParameter."""
    return max(parameter, min(4.0 * parameter, (parameter + 1.125) / 2.125))


def knob_angle(position):
    """Pointer angle (degrees from 12 o'clock) of a knob position 0..1."""
    return -KNOB_SWEEP + 2 * KNOB_SWEEP * position


# ---------------------------------------------------------------------------
# Faceplate furniture

def faceplate(svg, width, height, paint, paint_dark, brushed=False, seed=3):
    """A painted or brushed module faceplate filling (0, 0, width, height),
    with a bevelled edge and the two rack screws top and bottom."""
    # Slightly rounded corners, as a cut and painted plate has.
    rect(svg, 0, 0, width, height, linear_gradient(svg, [(0, paint), (1, paint_dark)], 0, 0, 0.35, 1), rx=2.5)
    rect(svg, 0, 0, width, height, "#000000", rx=2.5,
         filter=brushed_filter(svg, 0.12, seed) if brushed else grain_filter(svg, 0.06, seed))
    # Bevel: light on the top and left edges, shade on the bottom and right.
    rect(svg, 0.5, 0.5, width - 1, height - 1, "none", rx=2.2, stroke="#ffffff", stroke_opacity=0.10,
         stroke_width=1)
    path(svg, f"M2.5,{fmt(height - 0.75)} H{fmt(width - 2.5)} M{fmt(width - 0.75)},{fmt(height - 2.5)} V2.5",
         stroke="#000000", stroke_opacity=0.55, stroke_width=1.5)
    for sx in (14, width - 14):
        for sy in (9, height - 9):
            screw(svg, sx, sy)


def screw(svg, cx, cy, r=4.2):
    circle(svg, cx + 0.6, cy + 0.8, r + 0.4, "#000000", opacity=0.45, filter=blur_filter(svg, 0.6))
    circle(svg, cx, cy, r, radial_gradient(svg, [(0, "#e9e9e7"), (0.6, "#a4a5a6"), (1, "#55575b")],
                                           0.35, 0.3, 0.8))
    circle(svg, cx, cy, r, "none", stroke="#2a2a2a", stroke_width=0.4)
    # A slotted head, turned a little as real screws are.
    dx, dy = 0.9 * r * math.cos(math.radians(30)), 0.9 * r * math.sin(math.radians(30))
    line(svg, cx - dx, cy - dy, cx + dx, cy + dy, "#2b2b2b", 1.0, stroke_linecap="round")
    line(svg, cx - dx + 0.3, cy - dy + 0.5, cx + dx + 0.3, cy + dy + 0.5, "#ffffff", 0.4, stroke_opacity=0.5)


def engraved_line(svg, x1, y1, x2, y2, width=0.8, colour=INK, opacity=0.85):
    line(svg, x1, y1, x2, y2, colour, width, stroke_opacity=opacity, stroke_linecap="round")


def knob_scale(svg, bounds, marks, minor=(), inner=None, outer=None, text_radius=None, size=7.5,
               colour=INK, dots=False):
    """Ticks and numbers around a knob of the given bounds.

    marks: (position 0..1, text) for major ticks with their legends; minor:
    positions of short ticks. Positions are knob positions, so a legend sits
    exactly where the pointer stands for that value."""
    cx, cy = centre(bounds)
    knob_r = bounds[2] / 2.0
    inner = inner if inner is not None else knob_r * 0.84
    outer = outer if outer is not None else knob_r * 0.98
    text_radius = text_radius if text_radius is not None else outer + size * 0.95
    for position in minor:
        a = knob_angle(position)
        x1, y1 = polar(cx, cy, inner + (outer - inner) * 0.45, a)
        x2, y2 = polar(cx, cy, outer - (outer - inner) * 0.1, a)
        engraved_line(svg, x1, y1, x2, y2, 0.7, colour, 0.7)
    for position, text in marks:
        a = knob_angle(position)
        if dots:
            x, y = polar(cx, cy, (inner + outer) / 2, a)
            circle(svg, x, y, 1.3, colour)
        else:
            x1, y1 = polar(cx, cy, inner, a)
            x2, y2 = polar(cx, cy, outer, a)
            engraved_line(svg, x1, y1, x2, y2, 1.1, colour)
        if text:
            tx, ty = polar(cx, cy, text_radius, a)
            centred_label(svg, tx, ty, text, size, fill=colour)


def led_hole(svg, bounds, unlit="#3a2a20"):
    """The recess and dark lens of an LED; the lit picture is drawn over it."""
    cx, cy = centre(bounds)
    r = bounds[2] / 2.0
    circle(svg, cx, cy, r * 0.98, "#000000", opacity=0.75)
    circle(svg, cx, cy, r * 0.98, "none", stroke="#ffffff", stroke_opacity=0.18, stroke_width=0.6,
           stroke_dasharray=f"{fmt(r * 1.6)} {fmt(r * 9)}", transform=f"rotate(150 {fmt(cx)} {fmt(cy)})")
    circle(svg, cx, cy, r * 0.62, radial_gradient(svg, [(0, unlit), (1, "#0b0908")], 0.4, 0.35, 0.7))
    circle(svg, cx - r * 0.2, cy - r * 0.22, r * 0.16, "#ffffff", opacity=0.22)


def button_frame(svg, bounds, inset=0.12, radius=6):
    """A square recess that frames a lamp button."""
    x, y, w, h = bounds
    m = w * inset
    fx, fy, fw, fh = x + m, y + m, w - 2 * m, h - 2 * m
    rect(svg, fx, fy, fw, fh, "#000000", rx=radius, opacity=0.55)
    rect(svg, fx + 0.5, fy + 0.5, fw - 1, fh - 1, "none", rx=radius, stroke="#000000",
         stroke_opacity=0.6, stroke_width=1)
    path(svg, f"M{fmt(fx + radius)},{fmt(fy + fh + 0.6)} H{fmt(fx + fw - radius)}", stroke="#ffffff",
         stroke_opacity=0.16, stroke_width=0.8)


def switch_legend(svg, bounds, texts, side="right", size=7, gap=3, colour=INK):
    """Legends for a three-position switch, bottom to top, beside its bounds."""
    x, y, w, h = bounds
    cy = y + h / 2.0
    offsets = (h * 0.36, 0.0, -h * 0.36)
    anchor = "start" if side == "right" else "end"
    tx = x + w + gap if side == "right" else x - gap
    for text, dy in zip(texts, offsets):
        centred_label(svg, tx, cy + dy, text, size, fill=colour, anchor=anchor)


def section_caption(svg, x, y, text, size=8.5, colour=INK, spacing=1.2):
    centred_label(svg, x, y, text, size, fill=colour, spacing=spacing)
