#!/bin/bash
# Render the SVG artwork in res/art/ to the PNGs used by the application in res/imgs/.
# Re-run whenever a source changes:   res/render-art.sh
# Requires rsvg-convert (Debian package: librsvg2-bin).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src="$here/art"
out="$here/imgs"

# source (in art/)    output (in imgs/)    width  height
table='
app.svg               app.png              256    256
tray.svg              tray.png             64     64
menu_home.svg         menu_home.png        36     36
menu_clean.svg        menu_clean.png       36     36
menu_remove.svg       menu_remove.png      36     36
menu_boot.svg         menu_boot.png        36     36
menu_bg.svg           menu_bg.png          120    48
'

command -v rsvg-convert >/dev/null 2>&1 || {
    echo "render-art.sh: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
}

mkdir -p "$out"
echo "$table" | while read -r svg png w h; do
    [ -z "${svg:-}" ] && continue
    case "$svg" in \#*) continue ;; esac
    rsvg-convert -w "$w" -h "$h" -o "$out/$png" "$src/$svg"
    echo "  $svg -> imgs/$png (${w}x${h})"
done
