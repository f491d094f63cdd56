#!/usr/bin/env bash
# Draws the demo installation tree's pictures with ImageMagick: the panel's
# background, bit indicators and position picture at 800, 1024 and 1280
# pixels, the footer's pictures in "Standard", and its OK and ESC metafiles.
# Usage: demo/make-demo-pictures.sh [TREE]   (default demo/tree)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tree="${1:-$here/tree}"
mkdir -p "$tree/Morvantis" "$tree/Standard"
font=DejaVu-Sans
bold=DejaVu-Sans-Bold

# Pixel of a design length in twips at a scale factor: floor(v * f / 15).
px() { awk -v v="$1" -v f="$2" 'BEGIN { printf "%d", int(v * f / 15 + 1e-9) }'; }

for w in 800 1024 1280; do
  case $w in 800) h=600 ;; 1024) h=768 ;; 1280) h=1024 ;; esac
  fx=$(awk -v w=$w 'BEGIN { print w / 1280 }')
  fy=$(awk -v h=$h 'BEGIN { print h / 1024 }')
  X() { px "$1" "$fx"; }
  Y() { px "$1" "$fy"; }
  r=$(( w / 160 ))

  # Background: the panel's sections on a quiet grey.
  draw=()
  section() {  # top bottom fill
    draw+=(-fill "$3" -stroke '#7d8791' -strokewidth 1
      -draw "roundrectangle $(X 90),$(Y "$1") $(X 19110),$(Y "$2") $r,$r")
  }
  section 2420 4800 '#d4d9de'
  section 4830 7060 '#d9d4de'
  section 7090 8860 '#d4ded6'
  section 9330 13680 '#e0ddd2'
  # Sockets behind the bit indicators and the bit numbers above them.
  pt=$(( $(Y 240) > 9 ? $(Y 240) : 9 ))
  for top in 3240 5520 7800; do
    for j in 0 1 2 3 4 5 6 7; do
      for left in $(( 5805 - 585 * j )) $(( 15390 - 585 * j )); do
        draw+=(-fill '#9aa3ab' -stroke none
          -draw "rectangle $(( $(X $left) - 2 )),$(( $(Y $top) - 2 )) $(( $(X $((left + 525))) + 1 )),$(( $(Y $((top + 525))) + 1 ))")
        draw+=(-fill '#404850' -stroke none -font $font -pointsize "$pt"
          -draw "text $(( $(X $left) + $(X 525) / 2 - pt / 3 )),$(( $(Y $top) - 4 )) '$j'")
      done
    done
  done
  # Column rules of the five position columns.
  for c in 1 2 3 4; do
    x=$(X $(( 135 + 4035 * c - 100 )))
    draw+=(-stroke '#b5ae98' -strokewidth 1 -draw "line $x,$(Y 9390) $x,$(Y 13500)")
  done
  convert -size ${w}x${h} gradient:'#c8cdd2'-'#aeb5bc' "${draw[@]}" \
    -dither None -colors 256 -type palette -compress None "BMP3:$tree/Morvantis/Morvantis_${w}.bmp"

  # Bit indicators: off dark, on bright green, not received amber with a cross.
  bw=$(X 525); bh=$(Y 525)
  m=$(( bw / 8 + 1 ))
  convert -size ${bw}x${bh} xc:'#9aa3ab' -fill '#2c3238' -stroke '#15191c' \
    -draw "ellipse $((bw / 2)),$((bh / 2)) $((bw / 2 - m)),$((bh / 2 - m)) 0,360" \
    "$tree/Morvantis/Morvantis_0_${w}.gif"
  convert -size ${bw}x${bh} xc:'#9aa3ab' -fill '#22e03a' -stroke '#0d6b1a' \
    -draw "ellipse $((bw / 2)),$((bh / 2)) $((bw / 2 - m)),$((bh / 2 - m)) 0,360" \
    -fill '#c8ffd0' -stroke none \
    -draw "ellipse $((bw / 2 - bw / 8)),$((bh / 2 - bh / 8)) $((bw / 10 + 1)),$((bh / 10 + 1)) 0,360" \
    "$tree/Morvantis/Morvantis_1_${w}.gif"
  convert -size ${bw}x${bh} xc:'#f0a010' -stroke '#401000' -strokewidth $(( bw / 9 + 1 )) \
    -draw "line $m,$m $((bw - m - 1)),$((bh - m - 1))" \
    -draw "line $((bw - m - 1)),$m $m,$((bh - m - 1))" \
    "$tree/Morvantis/Morvantis_01_${w}.gif"

  # Position picture: a cam disc with its follower.
  aw=$(X 570); ah=$(Y 525)
  convert -size ${aw}x${ah} xc:'#e0ddd2' -fill '#6a7a8c' -stroke '#2a3440' \
    -draw "ellipse $((aw / 2)),$((ah / 2 + ah / 10)) $((aw / 3)),$((ah / 3)) 0,360" \
    -fill '#e8c060' -draw "ellipse $((aw / 2 + aw / 6)),$((ah / 2 - ah / 6)) $((aw / 6)),$((ah / 6)) 0,360" \
    -fill '#2a3440' -draw "rectangle $((aw / 2 - 1)),1 $((aw / 2 + 1)),$((ah / 3))" \
    "$tree/Morvantis/Morvantis_Angle_${w}.gif"

  # Footer pictures that carry the width in their names.
  s=$(( w * 48 / 1280 ))
  icon() {  # file background foreground text
    convert -size ${s}x${s} xc:none -fill "$2" -stroke '#1c2630' \
      -draw "roundrectangle 1,1 $((s - 2)),$((s - 2)) $((s / 6)),$((s / 6))" \
      -fill "$3" -stroke none -font $bold -pointsize $((s * 4 / 10)) -gravity center \
      -annotate 0 "$4" "$1"
  }
  convert -size ${s}x${s} xc:none "$tree/Standard/empty_${w}.gif"
  for bez in M1 M2 M3; do
    icon "$tree/Standard/Machinesymbol_${bez}_${w}.gif" '#3d6c9e' white "$bez"
  done
  icon "$tree/Standard/F_engine_${w}.gif" '#4a8f4a' white '⚙'
  icon "$tree/Standard/F_Exit_${w}.gif" '#9e3d3d' white '⏏'
  for level in 0 1 2 3 4 5; do
    icon "$tree/Standard/Pass${level}_${w}.gif" '#c49a2a' black "P$level"
  done
done

# Width-independent footer pictures in the three formats the footer reads.
s=48
convert -size ${s}x${s} xc:none -fill '#3d6c9e' -stroke '#1c2630' \
  -draw "polygon 4,24 24,4 44,24 38,24 38,44 10,44 10,24" -define png:exclude-chunk=date,time "PNG32:$tree/Standard/F_Home.png"
convert -size ${s}x${s} xc:'#f4f4ec' -stroke '#2a3440' -fill none \
  -draw "polyline 4,40 14,26 22,32 32,12 44,20" -draw "line 4,44 44,44" \
  -type truecolor "BMP3:$tree/Standard/F_Trend.bmp"
convert -size ${s}x${s} xc:none -fill '#e0a020' -stroke '#402000' \
  -draw "polygon 24,4 44,42 4,42" -fill black -font $bold -pointsize 24 -gravity center \
  -annotate +0+6 '!' "$tree/Standard/F_Alarm.gif"
convert -size ${s}x${s} xc:none -fill '#4a8f4a' -stroke '#1c3a1c' \
  -draw "polygon 6,18 28,18 28,6 44,24 28,42 28,30 6,30" "$tree/Standard/F_Send.gif"
convert -size ${s}x${s} xc:none -fill '#6a7a8c' -stroke '#1c2630' \
  -draw "rectangle 8,16 40,34" -fill white -draw "rectangle 14,6 34,16" \
  -draw "rectangle 14,30 34,44" -define png:exclude-chunk=date,time "PNG32:$tree/Standard/F_Print.png"

python3 "$here/make-wmf.py" "$tree/Standard"
echo "pictures written to $tree"
