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
grep -q ' ./etc/pam.d/memoban$' <<<"$contents" || fail "no PAM service /etc/pam.d/memoban"
[ "$(grep -c '^-' <<<"$contents")" -eq 3 ] || fail "files other than the program, its manual page and its PAM service"
service="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/pam.d/memoban)"
grep -q '^@include common-auth$' <<<"$service" || fail "the PAM service lacks common-auth: $service"
grep -q '^@include common-account$' <<<"$service" || fail "the PAM service lacks common-account: $service"
conffiles="$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)"
[ "$conffiles" = /etc/pam.d/memoban ] || fail "conffiles: $conffiles"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libtinfo6 libpam0g; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# libpam is for --lock alone, loaded when a locked run starts: the program
# does not link it, and the package names it itself.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/memoban >"$out/memoban"
needed="$(readelf -d "$out/memoban" | grep NEEDED)"
! grep -q 'libpam' <<<"$needed" || fail "the program links libpam: $needed"
# The C++ run-time is linked into the program (app/CMakeLists.txt), except
# under the sanitizers, whose run-times want the shared one.
if ! grep -q '^MEMOBAN_SANITIZE:BOOL=ON' CMakeCache.txt; then
  ! grep -q 'libstdc++' <<<"$depends" || fail "Depends on the shared C++ library: $depends"
fi
[ "$(dpkg-deb -f "$deb" Package)" = memoban ] || fail "package name"
echo "DebianPackage: $(basename "$deb"), Depends: $depends"
