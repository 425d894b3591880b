#!/usr/bin/env python3
"""Writes widgets/LCD_Fonts.cpp, the dot tables of the LCD label's built-in fonts.

Sources:
  - lcd_glyphs.txt (beside this script): the character-LCD sets, drawn for this project:
    mat5x7 and mat5x8 (ASCII), Hitachi (5x7, codes 32..223) and Hitachi2 (5x10, 194..223).
  - Debian package xfonts-base, /usr/share/fonts/X11/misc/:
      5x7.pcf.gz   (misc-fixed, public domain) -> dos5x7, code page 437 mapped to Unicode;
      6x9.pcf.gz   (misc-fixed, public domain) -> mat7x9, one blank column added on the left;
      clR8x12.pcf.gz (Schumacher Clean, licence below) -> mat9x12, one blank column added
                   on the right.
    The PCF files are read as BDF through pcf2bdf (Debian package pcf2bdf).

Run from the repository root after `apt-get install xfonts-base pcf2bdf`:
    python3 widgets/fonts/make_lcd_fonts.py
"""

import gzip
import pathlib
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
OUTPUT = HERE.parent / "LCD_Fonts.cpp"
MISC = pathlib.Path("/usr/share/fonts/X11/misc")

SCHUMACHER_NOTICE = """\
Copyright 1989 Dale Schumacher, dal@syntel.mn.org
               399 Beacon Ave.
               St. Paul, MN  55104-3527

Permission to use, copy, modify, and distribute this software and its
documentation for any purpose and without fee is hereby granted, provided
that the above copyright notice appear in all copies and that both that
copyright notice and this permission notice appear in supporting
documentation, and that the name of Dale Schumacher not be used in
advertising or publicity pertaining to distribution of the software without
specific, written prior permission.  Dale Schumacher makes no
representations about the suitability of this software for any purpose.  It
is provided "as is" without express or implied warranty."""

# Code page 437's graphic glyphs for the control codes 1..31 and 127.
CP437_LOW = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB,
             0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C,
             0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194,
             0x25B2, 0x25BC]


def cp437(code):
    if code < 32:
        return CP437_LOW[code]
    if code == 127:
        return 0x2302
    return ord(bytes([code]).decode("cp437"))


def read_drawn():
    """Sections of lcd_glyphs.txt: {section: {code: [[0/1]]}}."""
    sections, current = {}, None
    for line in (HERE / "lcd_glyphs.txt").read_text().splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            current = sections.setdefault(line.strip("[]"), {})
            continue
        code, *rows = line.split()
        current[int(code)] = [[1 if c == "#" else 0 for c in row] for row in rows]
    return sections


def read_bdf(name):
    """Glyphs of a PCF font as cells of the font's bounding width x (ascent + descent)."""
    with tempfile.TemporaryDirectory() as folder:
        pcf = pathlib.Path(folder) / "font.pcf"
        pcf.write_bytes(gzip.decompress((MISC / name).read_bytes()))
        text = subprocess.run(["pcf2bdf", str(pcf)], check=True, capture_output=True,
                              text=True, encoding="latin-1").stdout
    lines = text.splitlines()
    props = {}
    glyphs = {}
    i = 0
    while i < len(lines):
        words = lines[i].split()
        if words and words[0] in ("FONTBOUNDINGBOX", "FONT_ASCENT", "FONT_DESCENT"):
            props[words[0]] = [int(w) for w in words[1:]]
        if words and words[0] == "STARTCHAR":
            code, box, bits = None, None, []
            while not lines[i].startswith("BITMAP"):
                w = lines[i].split()
                if w[0] == "ENCODING":
                    code = int(w[1])
                if w[0] == "BBX":
                    box = [int(v) for v in w[1:]]
                i += 1
            i += 1
            while not lines[i].startswith("ENDCHAR"):
                bits.append(int(lines[i], 16))
                i += 1
            glyphs[code] = (box, bits)
        i += 1
    width = props["FONTBOUNDINGBOX"][0]
    ascent, descent = props["FONT_ASCENT"][0], props["FONT_DESCENT"][0]
    cells = {}
    for code, ((w, h, xoff, yoff), bits) in glyphs.items():
        cell = [[0] * width for _ in range(ascent + descent)]
        top = ascent - (yoff + h)
        padded = (w + 7) // 8 * 8
        for r, value in enumerate(bits):
            for c in range(w):
                y, x = top + r, xoff + c
                if value >> (padded - 1 - c) & 1 and 0 <= y < len(cell) and 0 <= x < width:
                    cell[y][x] = 1
        cells[code] = cell
    return cells


def fit(cell, columns, rows, left=0):
    """The cell placed `left` columns in, cut or padded to columns x rows."""
    out = [[0] * columns for _ in range(rows)]
    for y in range(min(rows, len(cell))):
        for x, dot in enumerate(cell[y]):
            if dot and 0 <= x + left < columns:
                out[y][x + left] = 1
    return out


def check(name, glyphs, columns, rows):
    for code, cell in glyphs.items():
        assert len(cell) == rows and all(len(r) == columns for r in cell), (name, code)


def table(name, first, last, glyphs, columns, rows, source):
    check(name, glyphs, columns, rows)
    blank = [[0] * columns for _ in range(rows)]
    size = (last - first + 1) * columns * rows
    out = [f"// {source}",
           f"const std::array<std::uint8_t, {size}> {name} = {{"]
    for code in range(first, last + 1):
        dots = ",".join(str(d) for row in glyphs.get(code, blank) for d in row)
        shown = chr(code) if 33 <= code <= 126 and code != 92 else ""
        out.append(f"    {dots}, // {code} {shown}".rstrip())
    out.append("};")
    return "\n".join(out)


def main():
    drawn = read_drawn()
    ascii5x7 = drawn["ascii5x7"]
    hitachi = {**ascii5x7, **drawn["controller5x7"]}
    mat5x8 = {code: cell + [[0] * 5] for code, cell in ascii5x7.items()}
    mat5x8.update(drawn["descenders5x8"])

    fixed5x7 = read_bdf("5x7.pcf.gz")
    dos = {code: fit(fixed5x7[cp437(code)], 5, 7) for code in range(256)}
    dos.update(drawn["pc5x7"])

    fixed6x9 = read_bdf("6x9.pcf.gz")
    mat7x9 = {code: fit(fixed6x9[code], 7, 9, left=1) for code in range(32, 127)}
    clean8x12 = read_bdf("clR8x12.pcf.gz")
    mat9x12 = {code: fit(clean8x12[code], 9, 12) for code in range(32, 127)}

    parts = [
        table("mat5x7Dots", 32, 126, ascii5x7, 5, 7, "lcd_glyphs.txt [ascii5x7]"),
        table("mat5x8Dots", 32, 126, mat5x8, 5, 8,
              "lcd_glyphs.txt [ascii5x7] with an eighth row, [descenders5x8]"),
        table("mat7x9Dots", 32, 126, mat7x9, 7, 9, "xfonts-base misc-fixed 6x9"),
        table("mat9x12Dots", 32, 126, mat9x12, 9, 12, "xfonts-base Schumacher Clean clR8x12"),
        table("hitachiDots", 32, 223, hitachi, 5, 7,
              "lcd_glyphs.txt [ascii5x7] with [controller5x7]"),
        table("hitachi2Dots", 194, 223, drawn["controller5x10"], 5, 10,
              "lcd_glyphs.txt [controller5x10]"),
        table("dos5x7Dots", 0, 255, dos, 5, 7,
              "xfonts-base misc-fixed 5x7, code page 437; [pc5x7] for code 0"),
    ]
    notice = "\n".join("// " + line if line else "//" for line in SCHUMACHER_NOTICE.splitlines())
    header = f"""// Generated by widgets/fonts/make_lcd_fonts.py: do not edit.
// clang-format off
// Dot tables of the LCD label's built-in fonts, one byte a dot (1 lit), glyphs in code
// order, each row by row. Sources and licences:
//   lcd_glyphs.txt: drawn for this project.
//   xfonts-base misc-fixed 5x7 and 6x9: "Public domain font.  Share and enjoy."
//   xfonts-base Schumacher Clean clR8x12:
{notice}

#include "widgets/LCD_Fonts.h"

namespace widgets::fonts {{
"""
    OUTPUT.write_text(header + "\n" + "\n\n".join(parts) + "\n\n} // namespace widgets::fonts\n// clang-format on\n")


if __name__ == "__main__":
    main()
