#!/usr/bin/env bash
# Draws the pictures of the example installation tree examples/line with
# ImageMagick: the panel's background, position and bit pictures in
# Morvantis/, the footer's pictures in Standard/, one set per screen width,
# and the footer's OK and ESC metafiles.
# The results are committed; building needs none of this. Run it again after
# changing a drawing here.
set -euo pipefail
command -v convert >/dev/null || {
  echo "make-pictures.sh: ImageMagick's convert is needed (apt-get install imagemagick)" >&2
  exit 1
}
cd "$(dirname "$0")/../examples/line"
mkdir -p Morvantis Standard

font=DejaVu-Sans-Bold

# Windows metafiles, which ImageMagick reads but does not write: written
# record by record. Each argument is one record, "FUNCTION WORD...", in
# 16-bit words; the placeable header maps 100 x 100 logical units.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
words() { for v in "$@"; do printf '%b' "$(le16 "$v")"; done; }
wmf() {
  local file=$1 rec total=9 max=3 objects=0 n
  shift
  for rec in "$@"; do
    read -r -a r <<<"$rec"
    n=$((${#r[@]} + 2))
    total=$((total + n))
    ((n > max)) && max=$n
    case ${r[0]} in 0x02FC | 0x02FA) objects=$((objects + 1)) ;; esac
  done
  total=$((total + 3)) # the closing record
  local key_lo=0xCDD7 key_hi=0x9AC6
  {
    words $key_lo $key_hi 0 0 0 100 100 1440 0 0 $((key_lo ^ key_hi ^ 100 ^ 100 ^ 1440))
    words 1 9 0x0300 $((total & 0xFFFF)) $((total >> 16)) "$objects" $((max & 0xFFFF)) \
      $((max >> 16)) 0
    for rec in "$@"; do
      read -r -a r <<<"$rec"
      n=$((${#r[@]} + 2))
      words $((n & 0xFFFF)) $((n >> 16)) "${r[@]}"
    done
    words 3 0 0
  } >"$file"
}
# Records used below; colours are 0x00BBGGRR as two words, low first.
window='0x020B 0 0' extent='0x020C 100 100' select='0x012D'
brush() { echo "0x02FC 0 $(($1 & 0xFFFF)) $(($1 >> 16)) 0"; }
pen() { echo "0x02FA 0 $1 0 $(($2 & 0xFFFF)) $(($2 >> 16))"; }
frame='0x041B 99 99 0 0'
wmf Standard/OK.wmf "$window" "$extent" "$(brush 0x0030A030)" "$select 0" "$(pen 4 0x00205020)" \
  "$select 1" "$frame" "$(brush 0x00FFFFFF)" "$select 2" "$(pen 1 0x00FFFFFF)" "$select 3" \
  "0x0324 6 16 52 28 40 42 54 72 22 84 34 42 78"
wmf Standard/ESC.wmf "$window" "$extent" "$(brush 0x0020A0F0)" "$select 0" "$(pen 4 0x00105080)" \
  "$select 1" "$frame" "$(brush 0x00FFFFFF)" "$select 2" "$(pen 1 0x00FFFFFF)" "$select 3" \
  "0x0324 7 18 50 48 22 48 38 82 38 82 62 48 62 48 78"

for w in 800 1024 1280; do
  case $w in
    800) h=600 bit=21 key=30 ;;
    1024) h=768 bit=28 key=38 ;;
    1280) h=1024 bit=35 key=48 ;;
  esac
  # Design twips (19200 x 15360 at 15 twips per pixel) to pixels of width w,
  # rounded down as the panel's placement rounds.
  x() { echo $(($1 * w / 19200)); }
  y() { echo $(($1 * h / 15360)); }
  rect() { echo "rectangle $(x "$1"),$(y "$2") $(($(x "$3") - 1)),$(($(y "$4") - 1))"; }

  # Background: header, title band, the three status sections with their
  # two bit rows, the positions area with its five columns, the footer.
  draw=(-fill '#c4cad6' -draw "$(rect 0 0 19200 1560)"
    -fill '#d6dbe4' -draw "$(rect 0 1560 19200 2280)"
    -fill '#c4cad6' -draw "$(rect 0 13740 19200 15360)"
    -stroke '#b4b8c0' -fill '#f0f0f0')
  for top in 2400 4710 7020; do
    draw+=(-draw "$(rect 90 "$top" 19110 $((top + 2190)))")
  done
  draw+=(-stroke none -fill '#dfe3ea')
  for row in 3240 5520 7800; do
    draw+=(-draw "$(rect 1650 $((row - 45)) 6390 $((row + 570)))"
      -draw "$(rect 11235 $((row - 45)) 15975 $((row + 570)))")
  done
  draw+=(-stroke '#b4b8c0' -fill '#ecece6' -draw "$(rect 90 9300 19110 13650)" -stroke '#d2d2cc')
  for c in 1 2 3 4; do
    lx=$(x $((90 + 4035 * c)))
    draw+=(-draw "line $lx,$(y 9360) $lx,$(y 13590)")
  done
  # A 16-colour palette, uncompressed: picture decoders commonly lack RLE.
  convert -size "${w}x${h}" xc:'#e8e8e8' +antialias "${draw[@]}" -type Palette -colors 16 \
    -compress None \
    "BMP3:Morvantis/Morvantis_$w.bmp"

  # Position picture: an angle over a quarter arc, sized like PosBeschrIma.
  pw=$(x 570) ph=$(y 525)
  convert -size "${pw}x${ph}" xc:'#f4f4f4' -stroke '#707070' -fill none \
    -draw "rectangle 0,0 $((pw - 1)),$((ph - 1))" -stroke '#1f3f8f' -strokewidth 2 \
    -draw "line 3,$((ph - 4)) $((pw - 4)),$((ph - 4))" \
    -draw "line 3,$((ph - 4)) $((pw - 6)),3" -strokewidth 1 -stroke '#c03030' \
    -draw "arc $((3 - pw / 2)),$((ph - 4 - pw / 2)) $((3 + pw / 2)),$((ph - 4 + pw / 2)) 300 360" \
    "Morvantis/Morvantis_Angle_$w.gif"

  # Bit pictures: clear dark grey, set bright green, not received hatched.
  b=$((bit - 1))
  convert -size "${bit}x${bit}" xc:'#4a4a4a' -stroke '#262626' -fill none \
    -draw "rectangle 0,0 $b,$b" "Morvantis/Morvantis_0_$w.gif"
  convert -size "${bit}x${bit}" xc:'#2ee82e' -stroke '#128a12' -fill none \
    -draw "rectangle 0,0 $b,$b" "Morvantis/Morvantis_1_$w.gif"
  hatch=(-stroke '#e01818' -strokewidth 3)
  for ((i = -bit; i < bit; i += 7)); do hatch+=(-draw "line $i,$b $((i + bit)),0"); done
  convert -size "${bit}x${bit}" xc:'#ffd400' "${hatch[@]}" -strokewidth 1 -stroke '#a00000' \
    -fill none -draw "rectangle 0,0 $b,$b" "Morvantis/Morvantis_01_$w.gif"

  # Footer pictures, square keys.
  k=$((key - 1))
  pt=$((key * 4 / 10))
  keypic() { # file background foreground text
    convert -size "${key}x${key}" xc:"$2" -stroke '#505050' -fill none \
      -draw "rectangle 0,0 $k,$k" -stroke none -fill "$3" -font "$font" -pointsize "$pt" \
      -gravity center -annotate +0+0 "$4" "Standard/$1"
  }
  convert -size "${key}x${key}" xc:'#c0c0c0' "Standard/empty_$w.gif"
  convert -size "${key}x${key}" xc:'#b02020' -stroke white -strokewidth $((key / 8 + 1)) \
    -draw "line $((key / 4)),$((key / 4)) $((key * 3 / 4)),$((key * 3 / 4))" \
    -draw "line $((key * 3 / 4)),$((key / 4)) $((key / 4)),$((key * 3 / 4))" \
    "Standard/F_Exit_$w.gif"
  r=$((key / 3)) m=$((key / 2))
  convert -size "${key}x${key}" xc:'#d8dce4' -stroke '#303848' -strokewidth $((key / 10 + 1)) \
    -draw "line $m,$((m - r - 3)) $m,$((m + r + 3))" -draw "line $((m - r - 3)),$m $((m + r + 3)),$m" \
    -fill '#6a7a9a' -draw "circle $m,$m $((m + r)),$m" -fill '#d8dce4' \
    -draw "circle $m,$m $((m + r / 3)),$m" "Standard/F_engine_$w.gif"
  for bez in M1 M2; do keypic "Machinesymbol_${bez}_$w.gif" '#e8d8b0' '#403010' "$bez"; done
  for n in 1 2 3 4 5 6 7 8 9 10; do keypic "F${n}_$w.gif" '#dce6f4' '#1c2c50' "F$n"; done
  for level in 0 1 2 3 4 5; do keypic "F_Pass_${level}_$w.gif" '#f4e890' '#403800' "P$level"; done
done
