"""The pelk panel's faceplate (300 x 525, cut into two halves by render.py).

Charcoal paint with amber accents. Every position comes from the panel's
layout header; every scale mark sits where the knob's pointer stands for
that value."""

from artlib import (INK, INK_DIM, Svg, button_frame, centre, centred_label, engraved_line, faceplate, knob_scale,
                    label, led_hole, line, read_layout, rect, switch_legend)

LAYOUT = read_layout("source/modules/compressor/PelkLayout.h")

PAINT, PAINT_DARK = "#2c2c2e", "#161617"
AMBER = "#f0a93a"
AMBER_DIM = "#b9822e"

# The knobs' visible body reaches about 36 px from their centres.
KNOB_BODY = 36.0


def zero_to_ten(svg, bounds):
    """0 to 10 in ten equal steps of travel, with half steps between."""
    knob_scale(svg, bounds, [(i / 10, str(i)) for i in range(11)],
               minor=[(i + 0.5) / 10 for i in range(10)], size=6.8)


def knob_caption(svg, bounds, text, size=7.2):
    """A knob's name in the gap below it, between the ends of its scale."""
    cx, cy = centre(bounds)
    centred_label(svg, cx, cy + KNOB_BODY + 8.5, text, size, spacing=0.8)


def end_words(svg, bounds, low, high, size=6.0):
    """Words for the two ends of a scale, level with and outside its end numbers."""
    cx, cy = centre(bounds)
    for dx, text in ((-45.0, low), (45.0, high)):
        centred_label(svg, cx + dx, cy + 41.5, text, size, fill=AMBER_DIM, spacing=0.4)


def top_caption(svg, bounds, text, size=7.2):
    """A knob's name above it, for knobs whose scale has words at both ends."""
    cx, cy = centre(bounds)
    centred_label(svg, cx, cy - KNOB_BODY - 12.0, text, size, spacing=0.8)


def header(svg):
    # Module name in amber on the left, maker and model on the right, one rule under both.
    label(svg, 26, 39, "COMP", 19, fill=AMBER, anchor="start", spacing=2.5)
    label(svg, 274, 31, "VANTOR", 9.5, anchor="end", spacing=2.6)
    label(svg, 274, 42, "PELK 500  FEEDBACK COMPRESSOR", 6.0, fill=INK_DIM, anchor="end", spacing=0.6)
    line(svg, 26, 47.5, 274, 47.5, AMBER, 0.8, stroke_opacity=0.8)


def meter(svg):
    x, size = LAYOUT["meterLedX"][0], LAYOUT["meterLedSize"][0]
    ys = LAYOUT["meterLedY"]
    cx = x + size / 2.0
    # A dark window behind the column, with an amber edge.
    top, bottom = ys[0] - 5, ys[-1] + size + 5
    rect(svg, x - 4, top, size + 8, bottom - top, "#000000", rx=3, opacity=0.45)
    rect(svg, x - 4, top, size + 8, bottom - top, "none", rx=3, stroke=AMBER, stroke_opacity=0.55,
         stroke_width=0.6)
    centred_label(svg, cx, top - 6.5, "GR", 6.8, fill=AMBER, spacing=0.6)
    centred_label(svg, x + size + 11, top - 6.5, "dB", 6.2, fill=INK_DIM)
    for k, y in enumerate(ys, start=1):
        led_hole(svg, (x, y, size, size))
        centred_label(svg, x + size + 11, y + size / 2.0, str(k), 6.4, fill=AMBER if k > 14 else INK,
                      weight="normal" if k % 5 else "bold")

    power = LAYOUT["powerLed"]
    led_hole(svg, power)
    pcx, pcy = centre(power)
    centred_label(svg, pcx, power[1] - 5.5, "PWR", 6.2, fill=INK_DIM, spacing=0.5)


def left_half(svg):
    for name, text in (("inputKnob", "INPUT"), ("outputKnob", "OUTPUT")):
        zero_to_ten(svg, LAYOUT[name])
        knob_caption(svg, LAYOUT[name], text)

    # Attack and release share one column of position legends between them.
    attack, release = LAYOUT["attackSwitch"], LAYOUT["releaseSwitch"]
    between = (attack[0] + attack[2] + release[0]) / 2.0
    _, acy = centre(attack)
    for text, dy in zip(("FAST", "MED", "SLOW"), (attack[3] * 0.36, 0.0, -attack[3] * 0.36)):
        centred_label(svg, between, acy + dy, text, 6.2)
    for bounds, text in ((attack, "ATTACK"), (release, "RELEASE")):
        bx, _ = centre(bounds)
        centred_label(svg, bx, bounds[1] - 6, text, 6.6, fill=AMBER, spacing=0.6)

    mix = LAYOUT["mixKnob"]
    knob_scale(svg, mix, [(0.0, "DRY"), (0.5, ""), (1.0, "WET")], minor=[i / 10 for i in range(1, 10) if i != 5],
               size=6.4)
    top_caption(svg, mix, "MIX")

    # The ratio and side-chain filter legends sit right of each lever, inside its
    # bounds but clear of the nut (12.5 px from the centre).
    ratio, hpf = LAYOUT["ratioSwitch"], LAYOUT["hpfSwitch"]
    for bounds, texts, caption in ((ratio, ("4", "12", "100"), "RATIO"), (hpf, ("OFF", "100", "300"), "SC HPF")):
        switch_legend(svg, bounds, texts, side="right", size=6.2, gap=-4.5)
        bx, _ = centre(bounds)
        centred_label(svg, bx, bounds[1] + bounds[3] + 10, caption, 6.6, fill=AMBER, spacing=0.6)

    comp_in = LAYOUT["compressorInButton"]
    button_frame(svg, comp_in)
    bx, _ = centre(comp_in)
    centred_label(svg, bx, ratio[1] + ratio[3] + 10, "IN", 6.6, fill=AMBER, spacing=0.6)

    meter(svg)


def right_half(svg):
    for name, text in (("contAttackKnob", "ATTACK"), ("contReleaseKnob", "RELEASE")):
        zero_to_ten(svg, LAYOUT[name])
        knob_caption(svg, LAYOUT[name], text)
        end_words(svg, LAYOUT[name], "SLOW", "FAST")

    cont = LAYOUT["contOnButton"]
    button_frame(svg, cont)
    ccx, ccy = centre(cont)
    label(svg, cont[0] + cont[2] - 3, ccy - 1, "CONT", 6.6, fill=AMBER, anchor="start", spacing=0.6)
    label(svg, cont[0] + cont[2] - 3, ccy + 7, "TIMING", 5.8, fill=INK_DIM, anchor="start", spacing=0.4)

    link = LAYOUT["stereoLinkKnob"]
    knob_scale(svg, link, [(0.0, "OFF"), (0.5, ""), (1.0, "100%")], minor=[i / 10 for i in range(1, 10) if i != 5],
               size=6.4)
    top_caption(svg, link, "STEREO LINK")

    ratio = LAYOUT["ratioSwitch"]
    for name, text in (("linkOnButton", "LINK"), ("analogButton", "ANALOG")):
        bounds = LAYOUT[name]
        button_frame(svg, bounds)
        bx, _ = centre(bounds)
        centred_label(svg, bx, ratio[1] + ratio[3] + 10, text, 6.6, fill=AMBER, spacing=0.6)

    # A hairline between the two halves' sections, as on a two-part plate.
    engraved_line(svg, 158, 60, 158, 500, 0.5, AMBER, 0.18)


def draw():
    svg = Svg(0, 0, 300, 525)
    faceplate(svg, 300, 525, PAINT, PAINT_DARK)
    header(svg)
    left_half(svg)
    right_half(svg)
    return svg
