#!/usr/bin/env python3
"""Writes the fuzz seeds: every PCX test fixture, and small files of each kind made here.

Run from anywhere: python3 fuzz/corpus/make_seeds.py. Each target's folder is rewritten.
"""
import pathlib
import shutil
import struct

here = pathlib.Path(__file__).resolve().parent
fixtures = here.parent.parent / "tests" / "fixtures"


def pattern(n, step=7):
    return bytes((i * step) & 0xFF for i in range(n))


def palette8():
    return bytes(range(256)) * 3


def pcx(width, height, data, bytes_per_line=None, bpp=8, planes=1, xmin=0, ymin=0,
        separator=12, palette=None):
    head = struct.pack("<BBBBhhhhhh48sBBhh58s", 10, 5, 1, bpp, xmin, ymin,
                       xmin + width - 1, ymin + height - 1, 72, 72, b"", 0, planes,
                       bytes_per_line if bytes_per_line is not None else width, 1, b"")
    assert len(head) == 128
    return head + data + bytes([separator]) + (palette if palette is not None else palette8())


def cel(width, height, pixels, magic=0x9119):
    head = struct.pack("<HHHHHBBi16s", magic, width, height, 0, 0, 8, 0, width * height, b"")
    assert len(head) == 32
    return head + pattern(768, 3)[:768] + pixels


def spr(width, height, pixels):
    return bytes([width, height]) + pixels


def sprite(count, frames):
    """Byte 0 the count asked for, then each frame file as a 16-bit length and its bytes;
    a frame of None is a missing file."""
    out = bytes([count])
    for f in frames:
        out += struct.pack("<H", 0xFFFF) if f is None else struct.pack("<H", len(f)) + f
    return out


seeds = {
    "load_raw": {
        "page": pattern(64000),
        "one_short": pattern(63999),
        "empty": b"",
    },
    "load_pal": {
        "palette": pattern(768, 1),
        "one_over": pattern(769),
    },
    "load_pic_head": {
        "pic_head": pattern(64800),
        "pic_without_head": pattern(64768),
    },
    "load_pic": {
        "pic": pattern(64768),
        "pic_with_head": pattern(64800),
    },
    "load_cel": {
        "cel_4x3": cel(4, 3, pattern(12)),
        "cel_0x0": cel(0, 0, b""),
        "cel_short": cel(40, 30, pattern(100)),
        "cel_head_only": cel(5, 5, b"")[:32],
        "magic_swapped": cel(2, 2, pattern(4), magic=0x1991),
        # More pixels than 16 bits count: the block's size takes the whole product.
        "cel_300x300_short": cel(300, 300, pattern(100)),
    },
    "load_spr": {
        "frame_3x2": spr(3, 2, bytes([1, 0, 2, 0, 3, 0])),
        "frame_short": spr(20, 20, pattern(30)),
        "frame_0x0": spr(0, 0, b""),
        "frame_trailing": spr(3, 2, pattern(8)),
        "frame_empty": b"",
        "frame_width_only": bytes([200]),
    },
    "load_sprite": {
        "three_frames": sprite(3, [spr(2, 2, bytes([7, 0, 0, 7])), spr(1, 1, b"\x05"),
                                   spr(3, 1, b"\x01\x02\x03")]),
        "second_missing": sprite(3, [spr(1, 1, b"\x01"), None, spr(1, 1, b"\x02")]),
        "sixteen_asked": sprite(16, [spr(1, 1, bytes([i + 1])) for i in range(15)]),
        "none_asked": sprite(0, []),
    },
    "input_script": {
        "keys_and_mouse": b"# keys and the mouse\n0 down 0x48\n250 up 72\n250 mouse 319 199 7\n"
                          b"1000 mouse 0 0 0\n1000 down 1\n",
        "crlf_shift": b"0 down 0x2A\r\n10 down 30\r\n20 up 30\r\n30 up 0x2a\r\n",
        "time_back": b"10 down 1\n5 up 1\n",
        "mouse_out": b"10 mouse 320 0 0\n",
        "huge_time": b"   \t# only a comment\n\n99999999999999999999 down 1\n",
        "unknown_event": b"10 jump 1 2 3\n",
        "game_sweep": (here.parent.parent / "examples" / "game_play.txt").read_bytes()[:947],
    },
    "terminal_input": {
        "legacy_keys": b"a\x1b[A\x1bOP\x1b[15~\x1b[1;5C\x1b[[A\x7f\r",
        "kitty_keys": b"\x1b[57441;2u\x1b[97;2u\x1b[97;2:3u\x1b[57441;1:3u\x1b[1;1:3A"
                      b"\x1b[3;1:2~\x1b[57399u",
        "sgr_mouse": b"\x1b[<0;41;13M\x1b[<32;73;25M\x1b[<0;73;25m\x1b[<64;1;1M"
                     b"\x1b[<35;999;999M",
        # Alternate keys and the keys' text: a Spanish ñ, an AZERTY q, Ctrl with text.
        "kitty_text": b"\x1b[241:209:59;1;241u\x1b[113::97;1;113u\x1b[97;5;97u",
        "answers": b"\x1b[?11u\x1b[?62;22c",
        "utf8_text": "éñ░😀".encode() + b"\x80\xff",
        "cut_sequence": b"\x1b[",
    },
}

runs = bytes([0xC3, 9, 1, 2, 0xC0, 5, 0xFF, 4, 0xC1, 200, 191])
handmade_pcx = {
    "runs_across_lines": pcx(5, 4, runs + bytes([0xC5, 3]) * 2),
    "padded_lines": pcx(3, 2, bytes([1, 2, 3, 0, 4, 5, 6, 0]), bytes_per_line=4),
    "width_0": pcx(0, 3, b""),
    "full_page_runs": pcx(320, 200, bytes([0xFF, 9]) * 1016 + bytes([0xC8, 9])),
    "truncated_pixels": pcx(16, 16, bytes([0xC4, 1, 2, 3]))[:128 + 4],
    "sixteen_colours": pcx(4, 4, bytes(8), bpp=1, planes=4),
    "too_wide": pcx(321, 1, b""),
    "offset_origin": pcx(4, 2, pattern(8), xmin=-3, ymin=100),
    # A byte of 192 right after the last pixel is the separator, not a run; the palette follows.
    "zero_run_after_last_pixel": pcx(1, 1, bytes([5, 0xC0]), separator=0x99),
}


def write(target, name, data):
    (here / target / name).write_bytes(data)


for target, files in seeds.items():
    shutil.rmtree(here / target, ignore_errors=True)
    (here / target).mkdir()
    for name, data in files.items():
        write(target, name, data)

for target in ("load_pcx", "carga_pcx"):
    shutil.rmtree(here / target, ignore_errors=True)
    (here / target).mkdir()
    for name, data in handmade_pcx.items():
        write(target, name, data)
    for f in sorted((fixtures / "pcx").glob("*.pcx")):
        shutil.copy(f, here / target / f.name)
