#!/usr/bin/env python3
"""Where a process's resident memory lies, by kind of mapping.

Reads memory maps saved by the benchmark programs (BENCH_MEMORY_MAPS, see
bench_support.h) and prints, for each, the resident size (Rss) of each group
of mappings, side by side, with the difference to the first map given:

    bench/memory_by_mapping.py floor.smaps app.smaps

Groups: the main heap ([heap]); anonymous memory by what it looks like
(malloc's thread arenas are 64 MiB reservations of which part is resident;
blocks of 128 KiB and more get mappings of their own, e.g. decoded video
frames and llvmpipe's textures and framebuffers; executable anonymous memory
is code made at run time, by the QML engine's JIT or llvmpipe's LLVM);
thread stacks; files by library family; fonts; and the GPU's device files.
"""
import re
import sys
from collections import OrderedDict

HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S{4}) \S+ \S+ \d+\s*(.*)$")

FAMILIES = [
    ("libLLVM (llvmpipe's compiler)", re.compile(r"libLLVM")),
    ("Mesa and GL drivers", re.compile(r"dri/|libgallium|libGL|libEGL|libgbm|libglapi|libdrm|mesa")),
    ("Qt Quick, QML, Qt Quick Controls", re.compile(r"libQt6(Quick|Qml|LabsQml|ShaderTools|5Compat)|/qml/")),
    ("other Qt libraries and plugins", re.compile(r"libQt6|/qt6/plugins/|qt6keychain")),
    ("libmpv and FFmpeg", re.compile(r"libmpv|libav|libsw|libpostproc|libplacebo|libass")),
    ("gRPC, protobuf, Abseil", re.compile(r"libgrpc|libgpr|libprotobuf|libabsl|libupb|libaddress_sorting|libre2")),
    ("ICU", re.compile(r"libicu")),
    ("fonts", re.compile(r"\.(ttf|otf|ttc|pfb|woff2?)$|fontconfig|/fonts/")),
    ("the program itself", re.compile(r"/bench/|/bin/velnora")),
    ("glibc and libstdc++", re.compile(r"/libc\.so|/libstdc\+\+|/libm\.so|ld-linux|libgcc_s")),
]


def parse(path):
    maps = []
    cur = None
    with open(path) as f:
        for line in f:
            m = HEADER.match(line)
            if m:
                cur = {
                    "start": int(m.group(1), 16),
                    "end": int(m.group(2), 16),
                    "perms": m.group(3),
                    "name": m.group(4).strip(),
                }
                maps.append(cur)
            elif cur is not None and ":" in line:
                key, _, rest = line.partition(":")
                parts = rest.split()
                if parts and parts[-1] == "kB":
                    cur[key] = int(parts[0])
    # Thread stacks: anonymous read-write mappings right above a guard page.
    for i, mp in enumerate(maps):
        mp["after_guard"] = i > 0 and maps[i - 1]["perms"] == "---p" and maps[i - 1]["end"] == mp["start"]
        mp["before_gap"] = i + 1 < len(maps) and maps[i + 1]["perms"] == "---p" and maps[i + 1]["start"] == mp["end"]
    return maps


def group(mp):
    name = mp["name"]
    size_kb = (mp["end"] - mp["start"]) // 1024
    if name == "[heap]":
        return "heap: main arena ([heap])"
    if name.startswith("[stack"):
        return "thread stacks"
    if name.startswith("/dev/dri") or name.startswith("/drm") or "dmabuf" in name:
        return "GPU device mappings"
    if name.startswith("/memfd:") or name.startswith("/SYSV") or name.startswith("/dev/shm"):
        return "shared memory (memfd, X shm)"
    if name == "" or name.startswith("["):
        if "x" in mp["perms"]:
            return "anonymous code (QML JIT, llvmpipe shaders)"
        if mp["perms"].startswith("---"):
            return "reserved, not accessible"
        if mp["after_guard"] and size_kb in (8192, 8188, 8184, 2048, 1024, 512, 256):
            return "thread stacks"
        if mp["before_gap"] or size_kb >= 60 * 1024:
            return "heap: thread arenas (malloc)"
        if size_kb >= 128:
            return "anonymous blocks of 128 KiB and more (large allocations, textures)"
        return "anonymous, small"
    for label, pattern in FAMILIES:
        if pattern.search(name):
            return "files: " + label
    return "files: other libraries and files"


def summary(maps):
    out = OrderedDict()
    for mp in maps:
        g = group(mp)
        out.setdefault(g, [0, 0])
        out[g][0] += mp.get("Rss", 0)
        out[g][1] += 1
    return out


def main(paths):
    if not paths:
        print(__doc__)
        return 1
    sums = [summary(parse(p)) for p in paths]
    groups = sorted({g for s in sums for g in s}, key=lambda g: -max(s.get(g, [0])[0] for s in sums))
    names = [p.rsplit("/", 1)[-1] for p in paths]
    head = "| mapping | " + " | ".join(f"{n} (MB)" for n in names)
    if len(paths) > 1:
        head += " | " + " | ".join(f"{n} − {names[0]}" for n in names[1:])
    print(head + " |")
    print("|---" * (1 + len(paths) + max(0, len(paths) - 1)) + "|")
    totals = [sum(v[0] for v in s.values()) for s in sums]
    for g in groups + ["total"]:
        vals = totals if g == "total" else [s.get(g, [0])[0] for s in sums]
        row = f"| {g} | " + " | ".join(f"{v / 1024:.1f}" for v in vals)
        if len(paths) > 1:
            row += " | " + " | ".join(f"{(v - vals[0]) / 1024:+.1f}" for v in vals[1:])
        print(row + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
