#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Render the SVG artwork in res/art/ to the PNGs used by the application.
# Outputs are paths relative to res/ and may go to imgs/, ball/ or resources/.
# Re-run whenever a source changes:   res/render-art.sh
# The busy animations in res/anim/ have their own generator: res/anim/make-frames.py
# Requires rsvg-convert (Debian package: librsvg2-bin).
#
# Every image is also rendered at twice its size as NAME@2x.png, which Qt takes
# in its place on screens scaled by 2 or more (QIcon and the style sheet by
# themselves, code through HiDpiPixmap). Those files are listed in hidpi.qrc,
# which this script writes, together with the animations' @2x frames.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src="$here/art"

# source (in art/)      output (in res/)          width  height
table='
app.svg                 imgs/app.png              256    256
app.svg                 imgs/app-24.png           24     24
tray.svg                imgs/tray.png             64     64
menu_home.svg           imgs/menu_home.png        36     36
menu_clean.svg          imgs/menu_clean.png       36     36
menu_remove.svg         imgs/menu_remove.png      36     36
menu_boot.svg           imgs/menu_boot.png        36     36
menu_bg.svg             imgs/menu_bg.png          120    48
btn-scan.svg            imgs/btn-scan.png         20     20
btn-clean.svg           imgs/btn-clean.png        20     20
arrow.svg               imgs/arrow.png            8      13
cb-checked.svg          imgs/cb-checked.png       20     20
cb-unchecked.svg        imgs/cb-unchecked.png     20     20
cb-unchecked-dark.svg   imgs/cb-unchecked-dark.png 20    20
cb-ccc.svg              imgs/cb-ccc.png           20     20
plus.svg                imgs/plus.png             20     20
ic_close.svg            imgs/ic_close.png         16     16
switch-on.svg           imgs/switch-on.png        40     22
switch-off.svg          imgs/switch-off.png       40     22
empty.svg               imgs/empty.png            200    160
empty-dark.svg          imgs/empty-dark.png       200    160
img-pc.svg              imgs/img-pc.png           240    180
img-pc-dark.svg         imgs/img-pc-dark.png      240    180
clean-0.svg             imgs/clean-0.png          128    128
clean-1.svg             imgs/clean-1.png          128    128
clean-2.svg             imgs/clean-2.png          128    128
ball-bg.svg             ball/bg.png               360    162
ball-bg-dark.svg        ball/bg-dark.png          360    162
ball-up.svg             ball/up.png               12     12
ball-down.svg           ball/down.png             12     12
generic-app.svg         resources/app.png         64     64
generic-package.svg     resources/package.png     64     64
'

command -v rsvg-convert >/dev/null 2>&1 || {
    echo "render-art.sh: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
}

echo "$table" | while read -r svg png w h; do
    [ -z "${svg:-}" ] && continue
    case "$svg" in \#*) continue ;; esac
    case "$png" in
        imgs/*|ball/*|resources/*) ;;
        *) echo "render-art.sh: refusing output outside imgs/, ball/, resources/: $png" >&2; exit 1 ;;
    esac
    mkdir -p "$here/$(dirname "$png")"
    rsvg-convert -w "$w" -h "$h" -o "$here/$png" "$src/$svg"
    rsvg-convert -w $((w * 2)) -h $((h * 2)) -o "$here/${png%.png}@2x.png" "$src/$svg"
    echo "  $svg -> $png (${w}x${h}) and ${png%.png}@2x.png"
done

{
    echo '<RCC>'
    echo '    <qresource prefix="/">'
    echo "$table" | while read -r svg png _; do
        [ -z "${svg:-}" ] && continue
        case "$svg" in \#*) continue ;; esac
        echo "        <file>${png%.png}@2x.png</file>"
    done
    (cd "$here" && ls anim/*/*@2x.png 2>/dev/null | sort -V | sed 's|.*|        <file>&</file>|')
    echo '    </qresource>'
    echo '</RCC>'
} > "$here/hidpi.qrc"
echo "  hidpi.qrc"
