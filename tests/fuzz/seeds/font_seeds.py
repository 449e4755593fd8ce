#!/usr/bin/env python3
"""Writes the tiny font programs that seed the sfnt, CFF and Type 1 fuzz targets."""
import pathlib
import struct

here = pathlib.Path(__file__).parent


def be16(v):
    return struct.pack(">H", v & 0xFFFF)


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def sfnt(tables, version=0x00010000):
    out = be32(version) + be16(len(tables)) + be16(0) * 3
    offset = 12 + 16 * len(tables)
    data = b""
    for tag, body in tables:
        out += tag + be32(0) + be32(offset + len(data)) + be32(len(body))
        data += body
    return out + data


def cmap():
    # Format 4: 'A'..'C' -> 1..3, end segment; format 12: U+1F600 -> 4.
    ends, starts, deltas, ranges = [0x43, 0xFFFF], [0x41, 0xFFFF], [(1 - 0x41) & 0xFFFF, 1], [0, 0]
    f4 = be16(4) + be16(0) + be16(0) + be16(4) + be16(0) * 3
    f4 += b"".join(map(be16, ends)) + be16(0) + b"".join(map(be16, starts))
    f4 += b"".join(map(be16, deltas)) + b"".join(map(be16, ranges))
    f12 = be16(12) + be16(0) + be32(28) + be32(0) + be32(1) + be32(0x1F600) + be32(0x1F600) + be32(4)
    head = be16(0) + be16(2)
    first = 4 + 16
    return head + be16(3) + be16(1) + be32(first) + be16(3) + be16(10) + be32(first + len(f4)) + f4 + f12


def truetype():
    head = bytearray(54)
    head[18:20] = be16(1000)
    hhea = bytes(34) + be16(2)
    hmtx = be16(500) + be16(0) + be16(600) + be16(0) + be16(0) * 3
    maxp = be32(0x5000) + be16(5)
    return sfnt([(b"cmap", cmap()), (b"head", bytes(head)), (b"hhea", hhea), (b"hmtx", hmtx), (b"maxp", maxp)])


def index(items):
    if not items:
        return be16(0)
    out = be16(len(items)) + b"\x01"
    offset = 1
    for item in items:
        out += bytes([offset])
        offset += len(item)
    return out + bytes([offset]) + b"".join(items)


def num(v):
    return b"\x1d" + be32(v)


def cff():
    # Glyphs .notdef and A: a width, a move, a line through a local subroutine, endchar.
    glyph = b"\x1c" + be16(20) + b"\x1c" + be16(10) + b"\x16" + b"\x1c" + be16(0xFFFF - 106) + b"\x0a\x0e"
    charstrings = index([b"\x0e", glyph])
    subrs = index([b"\x1c" + be16(100) + b"\x1c" + be16(50) + b"\x05\x0b"])
    charset = b"\x00" + be16(34)
    header = b"\x01\x00\x04\x01"
    names = index([b"T"])
    strings = index([])
    globals_ = index([])

    def top(charset_at, charstrings_at, private_size, private_at):
        return num(charset_at) + b"\x0f" + num(charstrings_at) + b"\x11" + num(private_size) + num(private_at) + b"\x12"

    top_size = len(index([top(0, 0, 0, 0)]))
    at = len(header) + len(names) + top_size + len(strings) + len(globals_)
    charset_at = at
    charstrings_at = charset_at + len(charset)
    private_at = charstrings_at + len(charstrings)
    private = num(500) + b"\x14" + num(0) + b"\x15"
    private += num(len(private) + 6) + b"\x13"
    body = top(charset_at, charstrings_at, len(private), private_at)
    return header + names + index([body]) + strings + globals_ + charset + charstrings + private + subrs


def encrypt(plain, key):
    out = bytearray()
    r = key
    for p in plain:
        c = p ^ (r >> 8)
        out.append(c)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def type1():
    charstring = encrypt(b"\x00\x00\x00\x00\x8b\xf8\x88\x0d\x0e", 4330)
    private = b"\x00\x00\x00\x00dup /Private 5 dict dup begin\n/lenIV 4 def\n/CharStrings 1 dict dup begin\n"
    private += b"/A " + str(len(charstring)).encode() + b" RD " + charstring + b" ND\nend\nend\n"
    clear = b"%!PS-AdobeFont-1.0: T\n/Encoding StandardEncoding def\ncurrentfile eexec\n"
    return clear + encrypt(private, 55665) + b"\n" + b"0" * 64 + b"\ncleartomark\n"


def pfb(program):
    clear, _, rest = program.partition(b"eexec\n")
    clear += b"eexec\n"
    return b"\x80\x01" + struct.pack("<I", len(clear)) + clear + b"\x80\x02" + struct.pack("<I", len(rest)) + rest + b"\x80\x03"


seeds = {
    "sfnt/truetype": truetype(),
    "sfnt/opentype": sfnt([(b"cmap", cmap()), (b"CFF ", cff())], 0x4F54544F),
    "cff/name_keyed": cff(),
    "type1/plain": type1(),
    "type1/pfb": pfb(type1()),
    "type1/charset": b"/A/B /C",
}
for name, data in seeds.items():
    path = here / name
    path.parent.mkdir(exist_ok=True)
    path.write_bytes(data)
