# Sourced by the disc-clip benchmarks, with $build set: makes (once) the
# disc folder $clips of two 60 s clips, C0001 MPEG HD 1920x1080 25p (50 Mb/s
# long GOP, eight 24-bit channels) and C0002 D-10 50 625 (four 24-bit
# channels), from pictures ffmpeg encodes.
#
#   disc_folders MINUTES   the disc folders to read, in the array $discs:
#                          $clips, and with MINUTES 10 also $long, the same
#                          two clips 10 minutes long (made once: the HD
#                          source is the 60 s stream ten times over, the
#                          D-10 clip repeats its source), about 8 GB
ff="ffmpeg -hide_banner -loglevel error -y"
hd_es=$build/bench-disc-hd-60s.m2v
d10_es=$build/bench-disc-d10-60s.m2v
if [ ! -f "$hd_es" ]; then
  $ff -f lavfi -i testsrc=size=1920x1080:rate=25 -t 60 -c:v mpeg2video -pix_fmt yuv422p -g 12 -bf 2 \
    -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 -aspect 16:9 -f mpeg2video "$hd_es.part"
  mv "$hd_es.part" "$hd_es"
fi
if [ ! -f "$d10_es" ]; then
  $ff -f lavfi -i testsrc=size=720x608:rate=25 -t 60 -vf setfield=tff -c:v mpeg2video -pix_fmt yuv422p -g 1 \
    -flags +ildct+ilme -top 1 -dc 10 -intra_vlc 1 -non_linear_quant 1 -qmin 1 -qmax 3 -ps 1 \
    -minrate 50000k -maxrate 50000k -b:v 50000k -bufsize 2000000 -rc_init_occupancy 2000000 \
    -rc_max_vbv_use 1 -rc_min_vbv_use 1 -f mpeg2video "$d10_es.part"
  mv "$d10_es.part" "$d10_es"
fi
clips=$build/bench-disc-volume
"$build/bench/virtual_clip" make "$clips" "$hd_es" "$d10_es"

disc_folders() {
  discs=("$clips")
  case $1 in
    1) ;;
    10)
      local hd_long=$build/bench-disc-hd-10min.m2v
      if [ ! -f "$hd_long" ]; then
        for _ in $(seq 10); do cat "$hd_es"; done > "$hd_long.part"
        mv "$hd_long.part" "$hd_long"
      fi
      long=$build/bench-disc-volume-10min
      "$build/bench/virtual_clip" make "$long" "$hd_long" "$d10_es" 15000
      discs+=("$long")
      ;;
    *) echo "minutes: 1 or 10, not $1" >&2; exit 2 ;;
  esac
}
