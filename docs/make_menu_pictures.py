#!/usr/bin/env python3
"""Pictures of a disc's title menu pages as a player shows them: each page's
still decoded by FFmpeg, with the highlight of its selected button (the first)
drawn over it from the page's subpicture, the PCI colour table and the menu
chain's palette.

    docs/make_menu_pictures.py VIDEO_TS OUTPUT_PREFIX [TITLE_SET]

writes OUTPUT_PREFIX1.png, OUTPUT_PREFIX2.png, ... one per page of the title
menu, or of the chapter menu of TITLE_SET.
"""
import struct
import subprocess
import sys

SECTOR = 2048


def be16(b, o):
    return struct.unpack_from(">H", b, o)[0]


def be32(b, o):
    return struct.unpack_from(">I", b, o)[0]


def menu_palettes(ifo, ut_field):
    """The palette of each menu chain with a cell, in chain order."""
    ut = be32(ifo, ut_field) * SECTOR
    lu = ut + be32(ifo, ut + 8 + 4)
    palettes = []
    for i in range(be16(ifo, lu)):
        pgc = lu + be32(ifo, lu + 8 + 8 * i + 4)
        if ifo[pgc + 3] == 0:
            continue  # no cell
        palettes.append([be32(ifo, pgc + 0xA4 + 4 * k) & 0xFFFFFF for k in range(16)])
    return palettes


def ycrcb_to_rgb(v):
    y, cr, cb = (v >> 16) & 255, (v >> 8) & 255, v & 255
    r = 1.164 * (y - 16) + 1.596 * (cr - 128)
    g = 1.164 * (y - 16) - 0.813 * (cr - 128) - 0.391 * (cb - 128)
    b = 1.164 * (y - 16) + 2.018 * (cb - 128)
    return tuple(max(0, min(255, int(round(c)))) for c in (r, g, b))


def pages(vob):
    """(PCI bytes, subpicture unit) of each VOBU."""
    out = []
    for s in range(0, len(vob), SECTOR):
        p = vob[s:s + SECTOR]
        if be32(p, 0x26) == 0x1BF and p[0x2C] == 0:
            out.append([p[0x2D:0x2D + 0x3D3], bytearray()])
            continue
        pes = 14 + (p[13] & 7)
        if be32(p, pes) != 0x1BD:
            continue
        payload = pes + 9 + p[pes + 8]
        if p[payload] == 0x20 and out:
            end = pes + 6 + be16(p, pes + 4)
            out[-1][1] += p[payload + 1:end]
    return out


def decode_spu(unit, width, height):
    ctrl = be16(unit, 2)
    top, bottom = be16(unit, ctrl + 19), be16(unit, ctrl + 21)
    pixels = bytearray(width * height)
    for field, start in ((0, top), (1, bottom)):
        pos = [start * 2]  # in nibbles

        def nib():
            v = (unit[pos[0] // 2] >> (4 if pos[0] % 2 == 0 else 0)) & 15
            pos[0] += 1
            return v

        for y in range(field, height, 2):
            x = 0
            while x < width:
                v = nib()
                if v < 4:
                    v = v << 4 | nib()
                    if v < 0x10:
                        v = v << 4 | nib()
                        if v < 0x40:
                            v = v << 4 | nib()
                n, c = v >> 2, v & 3
                if n == 0:
                    n = width - x
                pixels[y * width + x:y * width + x + n] = bytes([c]) * n
                x += n
            if pos[0] % 2:
                pos[0] += 1
    return pixels


def main():
    video_ts, prefix = sys.argv[1], sys.argv[2]
    name, ut_field = "VIDEO_TS", 0xC8  # VMGM_PGCI_UT
    if len(sys.argv) > 3:
        name, ut_field = "VTS_%02d_0" % int(sys.argv[3]), 0xD0  # VTSM_PGCI_UT
    ifo = open(video_ts + "/" + name + ".IFO", "rb").read()
    vob_path = video_ts + "/" + name + ".VOB"
    vob = open(vob_path, "rb").read()
    height = 576 if (ifo[0x100] >> 4) & 3 == 1 else 480
    width = 720
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", vob_path, "-fps_mode", "passthrough",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    frame_bytes = width * height * 3
    for n, ((pci, unit), palette) in enumerate(zip(pages(vob), menu_palettes(ifo, ut_field))):
        frame = bytearray(raw[n * frame_bytes:(n + 1) * frame_bytes])
        spu = decode_spu(unit, width, height)
        button = pci[0x8E:0x8E + 18]
        x0 = (button[0] & 0x3F) << 4 | button[1] >> 4
        x1 = (button[1] & 3) << 8 | button[2]
        y0 = (button[3] & 0x3F) << 4 | button[4] >> 4
        y1 = (button[4] & 3) << 8 | button[5]
        colours = be32(pci, 0x76)  # table 1, selected
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                c = spu[y * width + x]
                alpha = ((colours >> (4 * c)) & 15) / 15.0
                if alpha == 0:
                    continue
                rgb = ycrcb_to_rgb(palette[(colours >> (16 + 4 * c)) & 15])
                o = (y * width + x) * 3
                for k in range(3):
                    frame[o + k] = int(round(frame[o + k] * (1 - alpha) + rgb[k] * alpha))
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                        "%dx%d" % (width, height), "-i", "-", "%s%d.png" % (prefix, n + 1)], input=bytes(frame),
                       check=True)


if __name__ == "__main__":
    main()
