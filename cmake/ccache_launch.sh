#!/bin/sh
# Runs one compilation through ccache. A precompiled header gets a checksum
# file beside it (<header>.gch.sum); with CCACHE_PCH_EXTSUM set, ccache hashes
# that file in place of the header itself, several hundred megabytes that it
# would otherwise read again for every compilation that uses the header.
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
"$@" || exit $?
case "$out" in
  *.gch)
    b2sum < "$out" > "$out.sum.tmp" && mv -f "$out.sum.tmp" "$out.sum" ;;
esac
