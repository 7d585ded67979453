#!/usr/bin/env python3
"""Unpacks a WOFF 1.0 font into the plain TrueType/OpenType file it wraps.

    woff_to_sfnt.py IN.woff OUT.ttf

The app embeds its icon fonts unpacked: a packed font is inflated again each
time a font face is opened from it (the app opens each one several times
while it starts), an unpacked one is read as it is. Every table's checksum
is checked against the one WOFF records, so a damaged file fails the build.
"""
import struct
import sys
import zlib


def checksum(data: bytes) -> int:
    padded = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(f">{len(padded) // 4}I", padded)) & 0xFFFFFFFF


def unpack(woff: bytes) -> bytes:
    (signature, flavor, length, num_tables, _reserved, sfnt_size) = struct.unpack_from(">4sIIHHI", woff, 0)
    if signature != b"wOFF" or length != len(woff):
        raise ValueError("not a WOFF 1.0 file")
    tables = []
    for i in range(num_tables):
        tag, offset, comp_length, orig_length, orig_checksum = struct.unpack_from(">4sIIII", woff, 44 + 20 * i)
        data = woff[offset:offset + comp_length]
        if len(data) != comp_length:
            raise ValueError(f"table {tag!r} runs past the file")
        if comp_length < orig_length:
            data = zlib.decompress(data)
        if len(data) != orig_length:
            raise ValueError(f"table {tag!r} has the wrong length")
        # 'head' holds the whole file's checksum adjustment, which its own
        # checksum leaves out.
        if tag != b"head" and checksum(data) != orig_checksum:
            raise ValueError(f"table {tag!r} fails its checksum")
        tables.append((tag, data, orig_checksum))
    tables.sort(key=lambda t: t[0])

    entry_selector = max(num_tables.bit_length() - 1, 0)
    search_range = 16 << entry_selector
    out = bytearray(struct.pack(">IHHHH", flavor, num_tables, search_range, entry_selector,
                                num_tables * 16 - search_range))
    offset = 12 + 16 * num_tables
    for tag, data, orig_checksum in tables:
        out += struct.pack(">4sIII", tag, orig_checksum, offset, len(data))
        offset += len(data) + (-len(data) % 4)
    for _tag, data, _ in tables:
        out += data + b"\0" * (-len(data) % 4)
    if len(out) != sfnt_size:
        raise ValueError(f"unpacked to {len(out)} bytes, WOFF says {sfnt_size}")
    return bytes(out)


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        sfnt = unpack(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(sfnt)
    return 0


if __name__ == "__main__":
    sys.exit(main())
