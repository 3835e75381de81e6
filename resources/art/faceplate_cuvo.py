"""The EQ panel's faceplate (300 x 525, cut into two halves by render.py) and
its mid/side legend."""

from artlib import Svg, faceplate, rect


def draw():
    svg = Svg(0, 0, 300, 525)
    faceplate(svg, 300, 525, "#34363a", "#222326")
    return svg


def midside_legend():
    svg = Svg(0, 0, 140, 95)
    rect(svg, 1, 1, 138, 93, "none", rx=4, stroke="#ece5d3", stroke_width=1)
    return svg
