#!/usr/bin/env bash
# The installed tree on its own. Installs the build into a fresh prefix, then
# runs the installed programs in a mount namespace of their own in which the
# source and build trees are hidden under empty folders, so that anything
# that still reaches into them fails here, while the tests running beside
# this one see both trees as ever:
#   - every installed program, library and component finds its libraries;
#   - skiffa-core --version answers, and a catalogue is made from the
#     installed resources;
#   - a house clip goes through the installed components (by the installed
#     import client, which registers the layout's components) into a movie
#     that ffprobe reads.
# Exit status 77 (skipped) where no mount namespace can be had.
#
#   InstallTest.sh BUILD_DIR SOURCE_DIR CLIP VERSION INSTALLED_FILE...
# (the INSTALLED_FILEs relative to the prefix: the parts cmake/Layout.cmake's
# functions placed).
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
clip=$3
version=$4
shift 4

if unshare --mount true 2> /dev/null; then
  hide=(unshare --mount)
elif unshare --map-root-user --mount true 2> /dev/null; then
  hide=(unshare --map-root-user --mount)
else
  echo "no mount namespace can be had here: the installed tree cannot be run with the build tree hidden"
  exit 77
fi

work=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/skiffa-install.XXXXXX")")
trap 'rm -rf "$work"' EXIT
case "$work/" in
  "$build"/* | "$source"/*) echo "the scratch folder $work lies in a tree the test hides" >&2; exit 1 ;;
esac
if ! cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  exit 1
fi
cp "$clip" "$work/clip.mxf"

"${hide[@]}" bash -s "$work" "$build" "$source" "$version" "$@" << 'INSIDE'
set -euo pipefail
work=$1 build=$2 source=$3 version=$4
shift 4
prefix=$work/prefix
fail() { echo "FAILED: $*" >&2; exit 1; }

# The build tree first: it may lie inside the source tree.
for hidden in "$build" "$source"; do
  mount -t tmpfs -o size=16k,mode=0555 skiffa-hidden "$hidden"
done
[ -z "$(ls -A "$build" 2> /dev/null)" ] || fail "the build tree is still there"

for path in "$@" bin/skiffa-core libexec/skiffa/qtimport lib/skiffa/components/Kavim.component/Kavim.so \
  share/skiffa/CreateDatabase.sql share/applications/skiffa.desktop share/icons/hicolor/scalable/apps/skiffa.svg; do
  [ -f "$prefix/$path" ] || fail "$path is not installed"
done
[ -d "$prefix/lib/skiffa/plugins" ] || fail "lib/skiffa/plugins is not installed"
grep -qx 'Name=Vorn Skiffa' "$prefix/share/applications/skiffa.desktop" || fail "the desktop entry's name"
grep -qx 'Exec=skiffa %F' "$prefix/share/applications/skiffa.desktop" || fail "the desktop entry's command"

# Every installed binary loads with what lies beside it.
while IFS= read -r -d '' file; do
  if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ]; then
    missing=$(ldd "$file" 2>&1 | grep 'not found' || true)
    [ -z "$missing" ] || fail "${file#"$prefix"/} does not load: $missing"
  fi
done < <(find "$prefix" -type f -print0)

answer=$("$prefix/bin/skiffa-core" --version) || fail "skiffa-core --version"
[ "$answer" = "skiffa-core $version" ] || fail "skiffa-core --version answered \"$answer\""

home=$work/home
"$prefix/bin/skiffa-core" --home "$home" catalogue create "$home/catalogue.sqlite3" > /dev/null \
  || fail "skiffa-core catalogue create"
checked=$("$prefix/bin/skiffa-core" --home "$home" catalogue check "$home/catalogue.sqlite3")
[ "$checked" = "version 7.0, journal wal, integrity ok" ] || fail "the installed catalogue: $checked"

# The installed strings table speaks: a folder of one clip is "1 clip".
mkdir -p "$work/media"
cp "$work/clip.mxf" "$work/media/clip.mxf"
"$prefix/bin/skiffa-core" --home "$home" add "$work/media" > /dev/null 2>&1 || fail "skiffa-core add"
listed=$("$prefix/bin/skiffa-core" --home "$home" list 2> /dev/null | head -1)
[ "$listed" = "$(printf 'media\t1 clip')" ] || fail "the installed program's texts: \"$listed\""

"$prefix/libexec/skiffa/qtimport" "$work/clip.mxf" "$work/clip.mov" > "$work/import.log" 2>&1 \
  || { cat "$work/import.log" >&2; fail "qtimport through the installed components"; }
streams=$(ffprobe -v error -enable_drefs 1 -show_entries stream=codec_type,nb_frames -of csv=p=0 "$work/clip.mov" \
  | tr '\n' ' ')
case "$streams" in
  *"video,25 "*audio*) ;;
  *) fail "ffprobe reads the movie as: $streams" ;;
esac
echo "installed into $prefix and run with $build hidden: $answer; movie streams: $streams"
INSIDE
