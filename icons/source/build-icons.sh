#!/usr/bin/env bash
# Renders the application icons from quorvane-icon.svg (needs rsvg-convert from librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
svg="$here/quorvane-icon.svg"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
render() { rsvg-convert -w "$1" -h "$1" "$svg" -o "$2"; }
render 32 "$top/icons/32x32.png"
render 128 "$top/icons/128x128.png"
render 256 "$top/icons/128x128@2x.png"
# The pages' own icons, at the largest size they are drawn (twice the CSS size, for scale 2):
# the splash's 96-px icon and the window icon, and the title bar's 16-px logo.
render 256 "$top/ui/public/quorvane-icon.png"
render 32 "$top/ui/public/quorvane-logo.png"
for s in 16 24 32 48 64 128 256 512 1024; do render "$s" "$tmp/$s.png"; done
python3 - "$tmp" "$top/icons" <<'PY'
import struct, sys, os
tmp, out = sys.argv[1], sys.argv[2]
png = lambda s: open(os.path.join(tmp, f"{s}.png"), "rb").read()
# ICO with PNG-compressed images.
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [png(s) for s in sizes]
offset = 6 + 16 * len(sizes)
head = struct.pack("<HHH", 0, 1, len(sizes))
entries = b""
for s, data in zip(sizes, images):
    entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open(os.path.join(out, "icon-win.ico"), "wb").write(head + entries + b"".join(images))
# ICNS with PNG members.
members = b""
for kind, s in ((b"icp4", 16), (b"icp5", 32), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512), (b"ic10", 1024)):
    data = png(s)
    members += kind + struct.pack(">I", len(data) + 8) + data
open(os.path.join(out, "icon.icns"), "wb").write(b"icns" + struct.pack(">I", len(members) + 8) + members)
PY
