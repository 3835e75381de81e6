"""The EQ panel's faceplate (300 x 525, cut into two halves by render.py) and
its mid/side legend.

Two steel blue-grey plates side by side: the left one carries the high and low
sections, the right one the mid/side selector, the high-frequency selector and
the input pad. Every scale sits where the panel's knob mapping puts its values:
the boost and low attenuation knobs through the inverse of their taper, the
pad at knob position 1 + dB/20, the high frequency on a half turn."""

from artlib import (INK, INK_DARK, Svg, brushed_filter, button_frame, centre, centred_label, engraved_line,
                    faceplate, knob_angle, label, led_hole, linear_gradient, path, polar, read_layout, rect,
                    section_caption, switch_legend, taper_to_knob)

LAYOUT = "source/modules/eq/CuvoLayout.h"

PAINT, PAINT_DARK = "#56636f", "#38424c"
ACCENT = "#a9bccb"      # pale steel blue: section captions and rules
PLATE_W = 150

# Ticks just outside the knob body (visible radius about 36.5), numbers beyond.
TICK_IN, TICK_OUT, TEXT_R = 38.0, 41.5, 46.5
NUMBER_SIZE = 6.5

# The high-frequency knob's seven steps, its pointer turning -90..+90 degrees.
HI_FREQS = ("3", "4", "5", "6", "8", "10", "16")
HI_FREQ_SWEEP = 90.0


def pad_to_knob(db):
    return 1.0 + db / 20.0


def ticks(svg, bounds, angles, texts=None, major=(), size=NUMBER_SIZE, text_r=TEXT_R):
    """Ticks at pointer angles (degrees from 12 o'clock) around a knob, longer
    where a number stands; texts[i] (or None) is the number at angles[i]."""
    cx, cy = centre(bounds)
    for i, a in enumerate(angles):
        text = texts[i] if texts else None
        long = text is not None or i in major
        x1, y1 = polar(cx, cy, TICK_IN if long else TICK_IN + 1.2, a)
        x2, y2 = polar(cx, cy, TICK_OUT, a)
        engraved_line(svg, x1, y1, x2, y2, 1.0 if long else 0.7, INK, 0.9 if long else 0.7)
        if text:
            tx, ty = polar(cx, cy, text_r, a)
            centred_label(svg, tx, ty, text, size, weight="normal")


def zero_to_ten(svg, bounds, knob_of):
    """A 0-10 scale: mark n where the knob shows parameter n/10."""
    angles = [knob_angle(knob_of(n / 10.0)) for n in range(11)]
    ticks(svg, bounds, angles, [str(n) for n in range(11)])


def caption_under(svg, bounds, text, dy=0.0, size=7.0, colour=INK):
    """A knob's caption under its body, between the two end numbers."""
    cx, cy = centre(bounds)
    centred_label(svg, cx, cy + 43.5 + dy, text, size, fill=colour, spacing=0.6)


def header_plate(svg, x, y, w, h):
    """The model plate: brushed light steel with dark lettering."""
    rect(svg, x + 0.6, y + 0.9, w, h, "#000000", rx=2, opacity=0.45)
    rect(svg, x, y, w, h, linear_gradient(svg, [(0, "#c9d1d8"), (0.5, "#a7b1ba"), (1, "#8e98a2")]), rx=2)
    rect(svg, x, y, w, h, "#000000", rx=2, filter=brushed_filter(svg, 0.10, seed=5))
    rect(svg, x + 0.4, y + 0.4, w - 0.8, h - 0.8, "none", rx=1.8, stroke="#ffffff", stroke_opacity=0.35,
         stroke_width=0.6)
    label(svg, x + w / 2, y + h * 0.62, "CUVO", 15, fill=INK_DARK, spacing=3.5)
    label(svg, x + w / 2, y + h - 3.2, "PASSIVE  EQUALIZER", 5.6, fill="#2c3640", weight="normal", spacing=1.2)


def plate(svg, x, seed):
    svg.add(f'<g transform="translate({x} 0)">')
    faceplate(svg, PLATE_W, 525, PAINT, PAINT_DARK, seed=seed)
    svg.add("</g>")


def draw():
    lay = read_layout(LAYOUT)
    svg = Svg(0, 0, 300, 525)
    plate(svg, 0, seed=3)
    plate(svg, PLATE_W, seed=9)

    # ---- left plate: header, high section, power, low section, EQ IN
    header_plate(svg, 26, 16, 98, 32)

    att = lay["hiAttenKnob"]
    zero_to_ten(svg, att, lambda p: p)
    caption_under(svg, att, "ATTEN")

    sw = lay["hiAttenFreqSwitch"]
    switch_legend(svg, sw, ("10", "15", "20"), side="left", size=6.5, gap=2)
    sx, _ = centre(sw)
    centred_label(svg, sx, sw[1] - 5, "kHz", 6, fill=ACCENT)

    boost = lay["hiBoostKnob"]
    zero_to_ten(svg, boost, taper_to_knob)
    caption_under(svg, boost, "BOOST")

    lamp = lay["powerLamp"]
    led_hole(svg, lamp, unlit="#1f3a22")
    lx, ly = centre(lamp)
    centred_label(svg, lx, ly + 14, "POWER", 5.5, fill=ACCENT, spacing=0.5)

    bw = lay["bandwidthKnob"]
    ticks(svg, bw, [knob_angle(i / 10.0) for i in range(11)], major=(0, 5, 10))
    bx, by = centre(bw)
    for position, text, anchor, dx in ((0.0, "SHARP", "end", 2.0), (1.0, "BROAD", "start", -2.0)):
        tx, ty = polar(bx, by, TEXT_R - 2, knob_angle(position))
        centred_label(svg, tx + dx, ty + 1.5, text, 5.8, anchor=anchor, spacing=0.3)

    # The high section's caption, between the boost knob and the power lamp.
    hx = centre(boost)[0]
    section_caption(svg, hx - 6, lay["powerLamp"][1] - 12, "HIGH", size=8.5, colour=ACCENT, spacing=1.6)

    lo = lay["loBoostKnob"]
    zero_to_ten(svg, lo, taper_to_knob)
    caption_under(svg, lo, "BOOST")

    lf = lay["loFreqSwitch"]
    switch_legend(svg, lf, ("30", "60", "100"), side="right", size=6.5, gap=1)
    fx, _ = centre(lf)
    centred_label(svg, fx, lf[1] - 5, "Hz", 6, fill=ACCENT)

    la = lay["loAttenKnob"]
    zero_to_ten(svg, la, taper_to_knob)
    caption_under(svg, la, "ATTEN")

    eq_in = lay["eqInButton"]
    section_caption(svg, centre(eq_in)[0], eq_in[1] - 14, "LOW", size=8.5, colour=ACCENT, spacing=1.6)
    button_frame(svg, eq_in)
    centred_label(svg, centre(eq_in)[0], eq_in[1] + eq_in[3] + 4, "EQ IN", 6.5, spacing=0.8)

    # ---- right plate: mid/side box (its own picture), KCS, input pad, ANALOG
    hf = lay["hiFreqKnob"]
    steps = len(HI_FREQS) - 1
    angles = [-HI_FREQ_SWEEP + 2 * HI_FREQ_SWEEP * i / steps for i in range(steps + 1)]
    ticks(svg, hf, angles, list(HI_FREQS), size=7)
    caption_under(svg, hf, "KCS", dy=-3)

    pad = lay["padKnob"]
    px, py = centre(pad)
    frame_top = py - 58
    frame_bottom = py + 52
    # The frame is open where its caption interrupts the top edge.
    fl, fr, r, gap = px - 55, px + 55, 5, 17
    d = (f"M{px - gap},{frame_top} H{fl + r} A{r},{r} 0 0 0 {fl},{frame_top + r} V{frame_bottom - r} "
         f"A{r},{r} 0 0 0 {fl + r},{frame_bottom} H{fr - r} A{r},{r} 0 0 0 {fr},{frame_bottom - r} "
         f"V{frame_top + r} A{r},{r} 0 0 0 {fr - r},{frame_top} H{px + gap}")
    path(svg, d, stroke=INK, stroke_opacity=0.7, stroke_width=0.8)
    centred_label(svg, px, frame_top, "INPUT", 7, spacing=1.0)
    pad_marks = [(db, str(db)) for db in (-20, -15, -10, -5, 0)]
    minor = [pad_to_knob(db) for db in range(-20, 1) if db % 5]
    ticks(svg, pad, [knob_angle(p) for p in minor])
    ticks(svg, pad, [knob_angle(pad_to_knob(db)) for db, _ in pad_marks], [t for _, t in pad_marks])
    caption_under(svg, pad, "dB", size=6.5)

    analog = lay["analogButton"]
    button_frame(svg, analog)
    ax, _ = centre(analog)
    centred_label(svg, ax, analog[1] + analog[3] + 4, "ANALOG", 6.5, spacing=0.8)

    return svg


def midside_legend():
    """The mid/side selector's box, 140 x 95, placed at the legend's bounds;
    its captions stand level with the selector's three lever positions."""
    lay = read_layout(LAYOUT)
    box = lay["midSideLegend"]
    sw = lay["midSideSwitch"]
    w, h = box[2], box[3]
    svg = Svg(0, 0, w, h)

    # The selector in the legend's own coordinates.
    sx, sy = centre(sw)
    sx -= box[0]
    sy -= box[1]

    rect(svg, 3.5, 3.5, w - 7, h - 7, "#000000", rx=5, opacity=0.18)
    rect(svg, 3.5, 3.5, w - 7, h - 7, "none", rx=5, stroke=INK, stroke_width=1.0, stroke_opacity=0.85)

    # Up = side, centre = mid, down = off (value 1, 0.5, 0), as switch_legend
    # places a three-position switch's legends.
    offset = sw[3] * 0.36
    tx = sw[0] + sw[2] - box[0] + 6
    for text, dy in (("SIDE", -offset), ("MID", 0.0), ("OFF", offset)):
        engraved_line(svg, sx + 13, sy + dy, tx - 2.5, sy + dy, 0.6, INK, 0.6)
        centred_label(svg, tx, sy + dy, text, 7.5, anchor="start", spacing=0.8)

    centred_label(svg, (3.5 + sx - 13) / 2 + 1, sy, "M/S", 11, spacing=0.5)
    return svg
