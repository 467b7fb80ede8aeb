#!/usr/bin/env bash
# Builds the Debian package in the build folder given and checks what it holds.
set -euo pipefail
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cd "$build"
cpack -G DEB -B "$out" >/dev/null
deb="$(ls "$out"/memoban_*.deb)"
contents="$(dpkg-deb -c "$deb")"
fail() { echo "DebianPackage: $*" >&2; echo "$contents" >&2; exit 1; }
grep -q ' ./usr/bin/memoban$' <<<"$contents" || fail "no /usr/bin/memoban"
grep -q ' ./usr/share/man/man1/memoban.1' <<<"$contents" || fail "no manual page"
[ "$(grep -c '^-' <<<"$contents")" -eq 2 ] || fail "files other than the program and its manual page"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libtinfo6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# The C++ run-time is linked into the program (app/CMakeLists.txt).
! grep -q 'libstdc++' <<<"$depends" || fail "Depends on the shared C++ library: $depends"
[ "$(dpkg-deb -f "$deb" Package)" = memoban ] || fail "package name"
echo "DebianPackage: $(basename "$deb"), Depends: $depends"
