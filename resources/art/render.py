#!/usr/bin/env python3
"""Renders every picture of the plug-in window to PNG.

    render.py --list              the window's file names, one a line (CMake reads this)
    render.py --list-icons        the icons' file names (the packages install them)
    render.py OUT_DIR             writes OUT_DIR/<name>.svg and OUT_DIR/<name>.png, icons too
    render.py OUT_DIR NAME...     only those pictures

Pictures are drawn in display units and rendered at twice that size with
rsvg-convert (librsvg2-bin); legends use Roboto Condensed (fonts-roboto-unhinted).
"""

import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import faceplate_cuvo  # noqa: E402
import faceplate_dorn  # noqa: E402
import faceplate_pelk  # noqa: E402
import icon  # noqa: E402
import widgets  # noqa: E402


def faceplate_halves(stem, draw):
    """A panel is drawn whole (300 x 525) and cut into its two 150-wide halves."""
    cache = {}

    def half(view_x):
        def make():
            if "svg" not in cache:
                cache["svg"] = draw()
            return cache["svg"].with_view(view_x, 0, 150, 525)
        return make

    return {f"{stem}_left": half(0), f"{stem}_right": half(150)}


PICTURES = {
    "knob_body": widgets.knob_body,
    "knob_pointer": widgets.knob_pointer,
    "knob_cap": widgets.knob_cap,
    "switch_mount": widgets.switch_mount,
    "switch_lever_down": lambda: widgets.switch_lever(+1),
    "switch_lever_centre": lambda: widgets.switch_lever(0),
    "switch_lever_up": lambda: widgets.switch_lever(-1),
    "link_off": lambda: widgets.link(False),
    "link_on": lambda: widgets.link(True),
    "arrow_left": lambda: widgets.arrow(-1),
    "arrow_right": lambda: widgets.arrow(+1),
    "rack_frame": widgets.rack_frame,
    "midside_legend": faceplate_cuvo.midside_legend,
}
for _colour in ("yellow", "red", "green", "blue"):
    PICTURES[f"lamp_{_colour}_off"] = (lambda c: lambda: widgets.lamp(c, False))(_colour)
    PICTURES[f"lamp_{_colour}_on"] = (lambda c: lambda: widgets.lamp(c, True))(_colour)
for _colour in ("green", "yellow", "red"):
    PICTURES[f"led_{_colour}"] = (lambda c: lambda: widgets.led(c))(_colour)
PICTURES.update(faceplate_halves("dorn", faceplate_dorn.draw))
PICTURES.update(faceplate_halves("pelk", faceplate_pelk.draw))
PICTURES.update(faceplate_halves("cuvo", faceplate_cuvo.draw))

# Pictures of the product outside its window, rendered with the rest but not
# compiled into the plug-in: the desktop's icon for the standalone application.
ICONS = {"trivanta_icon": icon.draw}
ALL_PICTURES = {**PICTURES, **ICONS}


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    width, height, _, colour_type = struct.unpack(">IIBB", data[16:26])
    return width, height, colour_type


def render(out_dir, names):
    rsvg = os.environ.get("RSVG_CONVERT") or shutil.which("rsvg-convert")
    if rsvg is None:
        sys.exit("render.py: rsvg-convert not found (Debian package librsvg2-bin)")
    out_dir.mkdir(parents=True, exist_ok=True)
    for name in names:
        svg = ALL_PICTURES[name]()
        _, _, w, h = svg.view
        svg_path = out_dir / f"{name}.svg"
        png_path = out_dir / f"{name}.png"
        text = svg.text()
        if png_path.exists() and svg_path.exists() and svg_path.read_text(encoding="utf-8") == text:
            continue  # drawn as before: keep the picture (and its time stamp)
        svg_path.write_text(text, encoding="utf-8")
        subprocess.run([rsvg, "--width", str(round(w * 2)), "--height", str(round(h * 2)), "--format", "png",
                        "--output", str(png_path), str(svg_path)], check=True)
        width, height, colour_type = png_size(png_path.read_bytes())
        if (width, height) != (round(w * 2), round(h * 2)) or colour_type != 6:
            sys.exit(f"render.py: {png_path} is {width}x{height}, colour type {colour_type}")


def main(argv):
    if argv in (["--list"], ["--list-icons"]):
        print("\n".join(f"{name}.png" for name in (PICTURES if argv[0] == "--list" else ICONS)))
        return
    if not argv:
        sys.exit(__doc__)
    names = argv[1:] or list(ALL_PICTURES)
    unknown = [n for n in names if n not in ALL_PICTURES]
    if unknown:
        sys.exit(f"render.py: unknown picture {', '.join(unknown)}")
    render(Path(argv[0]), names)


if __name__ == "__main__":
    main(sys.argv[1:])
