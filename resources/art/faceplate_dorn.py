"""The preamp panel's faceplate (300 x 525, cut into two halves by render.py).

Deep oxblood paint with cream legends. Every scale mark sits where the knob's
own mapping puts that value (the same formulas as the preamp's code): input and
output in dB, the two boosts through their taper, the filters in hertz."""

import math

from artlib import (INK, INK_DIM, Svg, button_frame, centre, centred_label, circle, engraved_line, faceplate, fmt,
                    knob_angle, knob_scale, label, led_hole, line, path, polar, read_layout, rect, switch_legend,
                    taper_to_knob)

LAYOUT = "source/modules/preamp/DornLayout.h"

PAINT = "#5e1b1f"
PAINT_DARK = "#3a0d10"

# Scales: ticks just outside the knob's skirt, numbers close outside them.
TICKS = dict(inner=37.8, outer=41.2)
NUMBERS = 7.0
CAPTION = 7.5


# ---------------------------------------------------------------------------
# The knobs' mappings, as the panel computes them

def gain_position(db):
    """Input and output: -24..+24 dB over the whole travel."""
    return (db + 24.0) / 48.0


def filter_position(hertz):
    """Filter knob position of a frequency: f = 10^(3v + 1.3010299957)."""
    return (math.log10(hertz) - 1.3010299957) / 3.0


# ---------------------------------------------------------------------------

def scale(svg, bounds, marks, minor=(), nudges=None):
    """A knob scale. Each number keeps the same small gap from its tick's end
    whatever its width and angle; nudges moves single numbers (by text) where
    a neighbour or the plate's edge leaves no room there."""
    knob_scale(svg, bounds, [(p, "") for p, _ in marks], minor, size=NUMBERS, **TICKS)
    cx, cy = centre(bounds)
    for position, text in marks:
        angle = knob_angle(position)
        half_width = 0.24 * NUMBERS * len(text)
        radians = math.radians(angle)
        radius = (TICKS["outer"] + 1.8 + 0.36 * NUMBERS * abs(math.cos(radians))
                  + half_width * abs(math.sin(radians)))
        dx, dy = (nudges or {}).get(text, (0, 0))
        x, y = polar(cx, cy, radius, angle)
        centred_label(svg, x + dx, y + dy, text, NUMBERS, fill=INK)


def caption_under(svg, bounds, text, drop=0.0):
    """A knob's name in the gap at the bottom of its scale."""
    cx, cy = centre(bounds)
    centred_label(svg, cx, cy + 41.5 + drop, text, CAPTION, spacing=0.6)


def gain_scale(svg, bounds, nudges=None):
    marks = [(gain_position(db), text) for db, text in
             ((-24, "-24"), (-12, "-12"), (0, "0"), (12, "+12"), (24, "+24"))]
    minor = [gain_position(db) for db in (-18, -6, 6, 18)]
    scale(svg, bounds, marks, minor, nudges)


def boost_scale(svg, bounds, nudges=None):
    # Numbered 0..10 over the boost amount; fine steps where the taper is slow.
    marks = [(taper_to_knob(a / 10.0), text) for a, text in
             ((0, "0"), (0.5, ".5"), (1, "1"), (1.5, "1.5"), (3, "3"), (5, "5"), (7, "7"), (10, "10"))]
    minor = [taper_to_knob(a / 10.0) for a in (0.25, 0.75, 1.25, 2, 4, 6, 8, 9)]
    scale(svg, bounds, marks, minor, nudges)


def filter_scale(svg, bounds):
    marks = [(filter_position(f), text) for f, text in
             ((20, "20"), (50, "50"), (100, "100"), (200, "200"), (500, "500"), (1000, "1k"), (2000, "2k"),
              (5000, "5k"), (10000, "10k"), (20000, "20k"))]
    minor = [filter_position(f) for f in (30, 40, 70, 300, 400, 700, 3000, 4000, 7000)]
    scale(svg, bounds, marks, minor)


def readout_window(svg, y, height):
    """The dark window the panel writes a filter frequency into (right-aligned
    white text); a little wider than the longest text, '20.0 kHz'."""
    x, w = 252.0, 44.5
    rect(svg, x, y - 1.5, w, height + 3, "#140506", rx=2, opacity=0.85)
    rect(svg, x + 0.4, y - 1.1, w - 0.8, height + 2.2, "none", rx=1.8, stroke="#000000", stroke_width=0.8,
         stroke_opacity=0.7)
    line(svg, x + 2, y + height + 1.9, x + w - 2, y + height + 1.9, "#ffffff", 0.6, stroke_opacity=0.14)


def led_row(svg, xs, y, size, texts):
    for x, text in zip(xs, texts):
        led_hole(svg, (x, y, size, size))
        centred_label(svg, x + size / 2.0, y - 5.0, text, NUMBERS)


def button_legend(svg, bounds, text):
    cx = bounds[0] + bounds[2] / 2.0
    centred_label(svg, cx, bounds[1] + bounds[3] + 1.5, text, CAPTION, spacing=0.6)


def draw():
    L = read_layout(LAYOUT)
    width, height = L["panelWidth"][0], L["panelHeight"][0]
    led = L["ledSize"][0]

    svg = Svg(0, 0, width, height)
    faceplate(svg, width, height, PAINT, PAINT_DARK)

    # Title band.
    label(svg, 27, 41, "PRE", 19, anchor="start", spacing=1.5)
    label(svg, 273, 31, "VANTOR", 8.5, anchor="end", spacing=3.2, fill=INK_DIM)
    engraved_line(svg, 27, 47.5, 273, 47.5, 0.6, INK, 0.35)

    # Input: gain, the level meter beside it, output below, the link between.
    gain, output = L["gainKnob"], L["outputKnob"]
    # The plate's left edge is close to the left-hand knobs: their numbers at
    # 9 o'clock sit just above their ticks.
    gain_scale(svg, gain, nudges={"-12": (5.5, -7.5)})
    caption_under(svg, gain, "INPUT")
    gain_scale(svg, output)
    caption_under(svg, output, "OUTPUT")

    meter_x = L["meterLedX"][0]
    for y, text in zip(L["meterLedY"], ("SIG", "D", "U", "O", "L")):
        led_hole(svg, (meter_x, y, led, led))
        label(svg, meter_x + led + 2.5, y + led / 2.0 + NUMBERS * 0.35, text, NUMBERS, anchor="start")

    link_bracket(svg, L["linkButton"], gain, output)

    power = L["powerLed"]
    led_hole(svg, power)
    centred_label(svg, power[0] + power[2] / 2.0, power[1] + power[3] + 4.5, "PWR", NUMBERS)

    # Equaliser: high boost with its frequency switch, low boost with its own.
    hi, lo = L["hiBoostKnob"], L["lowBoostKnob"]
    boost_scale(svg, hi, nudges={".5": (3.5, -7.5)})
    caption_under(svg, hi, "HI BOOST")
    boost_scale(svg, lo)
    caption_under(svg, lo, "LO BOOST", drop=-1.0)

    hi_switch, lo_switch = L["hiFreqSwitch"], L["lowFreqSwitch"]
    # Legends inside the switch's bounds, beside its nut.
    switch_legend(svg, hi_switch, ("6", "10", "16"), side="right", size=NUMBERS, gap=-5)
    label(svg, hi_switch[0] + hi_switch[2] / 2.0, hi_switch[1] + hi_switch[3] + 10, "kHz", NUMBERS)
    switch_legend(svg, lo_switch, ("30", "60", "100"), side="left", size=NUMBERS, gap=-5)
    label(svg, lo_switch[0] + lo_switch[2] / 2.0, lo_switch[1] + lo_switch[3] + 10, "Hz", NUMBERS)

    for name, text in (("eqButton", "EQ"), ("polButton", "POL."), ("analogButton", "ANALOG")):
        button_frame(svg, L[name])
        button_legend(svg, L[name], text)

    # Filters: low-pass above, high-pass below, each with its readout row.
    for prefix, caption in (("lp", "LOWPASS"), ("hp", "HIGHPASS")):
        readout = L[f"{prefix}Readout"]
        readout_window(svg, readout[1], readout[3])
        label(svg, 158, readout[1] + readout[3] / 2.0 + 8.5 * 0.35, caption, 8.5, anchor="start", spacing=1.2)
        filter_scale(svg, L[f"{prefix}Knob"])
        led_row(svg, L["slopeLedX"], L[f"{prefix}SlopeLedY"][0], led, ("6", "12", "18", "24", "36"))
        button_frame(svg, L[f"{prefix}SlopeButton"])
        button_legend(svg, L[f"{prefix}SlopeButton"], "SLOPE")
        button_frame(svg, L[f"{prefix}OnButton"])
        button_legend(svg, L[f"{prefix}OnButton"], "FILTER ON")

    # The two filter sections apart.
    engraved_line(svg, 158, 272, 292, 272, 0.6, INK, 0.35)
    return svg


def link_bracket(svg, link, gain, output):
    """A bracket from the gain scale down through the link button and across
    to the output scale, so the button reads as joining the two knobs."""
    lx, ly = centre(link)
    r = link[2] / 2.0 + 2.5
    _, gy = centre(gain)
    ox, oy = centre(output)
    ring = TICKS["outer"] + 1.5
    # Starts below the gain scale's -24 number, turns under the button (above
    # the power LED) and ends on the output scale's ring.
    top = gy + 48.5
    turn_y = ly + r + 8.5
    end_x = ox - math.sqrt(ring * ring - (turn_y - oy) ** 2)
    bend = 3.0
    engraved_line(svg, lx, top, lx, ly - r, 0.9)
    path(svg, f"M{fmt(lx)},{fmt(ly + r)} V{fmt(turn_y - bend)} Q{fmt(lx)},{fmt(turn_y)} {fmt(lx + bend)},{fmt(turn_y)} "
              f"H{fmt(end_x)}", stroke=INK, stroke_width=0.9, stroke_opacity=0.85, stroke_linecap="round")
    circle(svg, lx, top, 1.1, INK)
    circle(svg, end_x, turn_y, 1.1, INK)
