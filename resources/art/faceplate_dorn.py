"""The dorn panel's faceplate (300 x 525, cut into two halves by render.py)."""

from artlib import Svg, faceplate


def draw():
    svg = Svg(0, 0, 300, 525)
    faceplate(svg, 300, 525, "#34363a", "#222326")
    return svg
