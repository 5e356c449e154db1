#!/bin/bash
# The installed tree and the Debian package. `cmake --install` puts the programs, both manual
# pages (compressed) and the documents where Linux tools keep them; cpack makes
# veltor_<version>_<arch>.deb whose Depends names the package of every library the programs load,
# whose description is a synopsis and a longer text, and which lintian passes without an error or
# a warning; the programs run from a scratch root the package was unpacked into.
# Usage: install_package.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
# SOURCE_DIR is the tests folder under CTest, the repository root when run by hand.
source=$(cd "$2" && pwd)
[ -f "$source/doc/veltor.1" ] || source=$(cd "$2/.." && pwd)
for program in veltor veltor-sim veltor-data; do
  [ -x "$build/$program" ] || { echo "skip: $build/$program is not built"; exit 77; }
done
for tool in cpack dpkg-deb dpkg readelf lintian; do
  command -v $tool >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

version=$(sed -nE 's/^project\(veltor VERSION ([0-9.]+).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || { echo "FAIL: no version in $source/CMakeLists.txt"; exit 1; }

# ---- cmake --install into a scratch prefix
prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  echo "FAIL: cmake --install:"; cat "$work/install.log"; fail=1
fi
for program in veltor veltor-sim veltor-data; do
  [ -x "$prefix/bin/$program" ] || { echo "FAIL: bin/$program is not installed"; fail=1; }
done
expect_copy() {  # installed-path source-path
  if [ ! -f "$prefix/$1" ]; then
    echo "FAIL: $1 is not installed"; fail=1
  elif ! cmp -s "$prefix/$1" "$2"; then
    echo "FAIL: $1 differs from $2"; fail=1
  fi
}
expect_compressed() {  # installed-path.gz source-path: gzip's best, no name or time stamp kept
  if [ ! -f "$prefix/$1" ]; then
    echo "FAIL: $1 is not installed"; fail=1
  elif ! gzip -dc "$prefix/$1" | cmp -s - "$2"; then
    echo "FAIL: $1 does not unpack to $2"; fail=1
  elif [ "$(od -An -tx1 -j3 -N5 "$prefix/$1" | tr -d ' ')" != 0000000000 ]; then
    echo "FAIL: $1 keeps a file name or a time stamp"; fail=1
  fi
}
# The pages and the README name the package's places (/usr); installed, those of the prefix.
below_prefix() {
  sed -e "s|/usr/share/doc/veltor|$prefix/share/doc/veltor|g; s|/usr/share/man/man1|$prefix/share/man/man1|g" \
    -e "s|/usr/lib/systemd/system|$prefix/lib/systemd/system|g; s|/usr/bin/veltor|$prefix/bin/veltor|g" \
    -e "s|/etc/veltor/|$prefix/etc/veltor/|g" "$1" >"$work/$(basename "$1")"
  echo "$work/$(basename "$1")"
}
expect_compressed share/man/man1/veltor.1.gz "$(below_prefix "$source/doc/veltor.1")"
expect_compressed share/man/man1/veltor-sim.1.gz "$(below_prefix "$source/doc/veltor-sim.1")"
expect_compressed share/man/man1/veltor-data.1.gz "$(below_prefix "$source/doc/veltor-data.1")"
expect_compressed share/doc/veltor/changelog.gz "$source/doc/debian/changelog"
expect_copy share/doc/veltor/copyright "$source/doc/debian/copyright"
# The README as the source has it, but for the lines that name paths and links (named_paths.bash
# checks those) and the words of a link to a file only the repository holds.
[ -f "$prefix/share/doc/veltor/README.md" ] &&
  diff <(grep -vE '/|\]\(' "$source/README.md") <(grep -vE '/|\]\(|source repository' "$prefix/share/doc/veltor/README.md") >/dev/null ||
  { echo "FAIL: share/doc/veltor/README.md is not the source's README"; fail=1; }
expect_copy share/doc/veltor/LICENSE "$source/LICENSE"
expect_copy share/doc/veltor/examples/60-veltor-parport.rules "$source/doc/udev/60-veltor-parport.rules"
expect_copy share/doc/veltor/examples/veltor-alerts.yml "$source/doc/monitoring/veltor-alerts.yml"
expect_copy share/doc/veltor/examples/example.answers "$source/doc/systemd/example.answers"
expect_copy share/doc/veltor/examples/veltor-mqtt.conf "$source/doc/systemd/veltor-mqtt.conf"
expect_copy share/doc/veltor/examples/home-assistant-automations.yaml "$source/doc/monitoring/home-assistant-automations.yaml"
expect_copy share/doc/veltor/FONT-LICENSE "$source/FONT-LICENSE"
out=$("$prefix/bin/veltor" --version 2>&1)
[ "$out" = "veltor $version" ] || { echo "FAIL: installed veltor --version says '$out', expected 'veltor $version'"; fail=1; }
# The changelog's latest entry is this version.
top=$(head -n1 "$source/doc/debian/changelog")
case $top in "veltor ($version) "*) ;; *) echo "FAIL: the changelog begins '$top', not with veltor ($version)"; fail=1 ;; esac

# ---- the Debian package, made outside the build directory
[ -f "$build/CPackConfig.cmake" ] || { echo "FAIL: $build/CPackConfig.cmake is missing"; exit 1; }
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
  echo "FAIL: cpack:"; cat "$work/cpack.log"; exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/package/veltor_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no veltor_${version}_${arch}.deb; cpack made:"; ls "$work/package"; exit 1
fi
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = veltor ] || { echo "FAIL: Package is '$(field Package)'"; fail=1; }
[ "$(field Version)" = "$version" ] || { echo "FAIL: Version is '$(field Version)', expected $version"; fail=1; }
[ "$(field Architecture)" = "$arch" ] || { echo "FAIL: Architecture is '$(field Architecture)'"; fail=1; }
for name in Maintainer Section Description; do
  [ -n "$(field $name)" ] || { echo "FAIL: the package has no $name"; fail=1; }
done
# Description: a synopsis, then a longer text that does not begin by saying it again.
synopsis=$(field Description | head -n1)
second=$(field Description | sed -n 2p | sed 's/^ //')
[ -n "$second" ] && [ "$second" != "$synopsis" ] ||
  { echo "FAIL: the description's text begins with its synopsis or is missing:"; field Description; fail=1; }
# Lintian's errors and warnings (its notes on stderr, as about running as root, are not tags).
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>"$work/lintian.err"
status=$?
if [ $status -ne 0 ] || grep -qE '^[EW]: ' "$work/lintian"; then
  echo "FAIL: lintian (status $status):"; cat "$work/lintian" "$work/lintian.err"; fail=1
fi
depends=$(field Depends)
# Depends as a list of package names, versions and alternatives dropped.
echo "$depends" | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/^ +//; s/ +$//' | grep -v '^$' | sort -u >"$work/depends"

# Each library a program loads directly must come from a package in Depends.
owner() {  # library path -> the package that ships it, as dpkg knows it
  local path=$1 real found
  real=$(readlink -f "$path")
  # With /lib a link to /usr/lib, dpkg may know the file under either name.
  for candidate in "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr$path" "/usr$real"; do
    found=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1)
    [ -n "$found" ] && { echo "$found"; return; }
  done
}
for program in veltor veltor-sim veltor-data; do
  for library in $(readelf -d "$build/$program" | sed -nE 's/.*\(NEEDED\).*\[(.*)\].*/\1/p'); do
    path=$(ldd "$build/$program" | awk -v lib="$library" '$1 == lib { print $3 }')
    [ -n "$path" ] || { echo "FAIL: $program: $library is not found"; fail=1; continue; }
    package=$(owner "$path")
    if [ -z "$package" ]; then
      echo "note: $library ($path) belongs to no package; not checked"
    elif ! grep -qx "$package" "$work/depends"; then
      echo "FAIL: $program needs $library from $package, which Depends ($depends) leaves out"; fail=1
    fi
  done
done
grep -qx 'libsdl2-2.0-0' "$work/depends" || { echo "FAIL: Depends ($depends) does not name libsdl2-2.0-0"; fail=1; }

# ---- unpacked into a scratch root, the programs run from there
root=$work/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x failed"; exit 1; }
for file in usr/bin/veltor usr/bin/veltor-sim usr/bin/veltor-data usr/share/man/man1/veltor.1.gz \
  usr/share/man/man1/veltor-sim.1.gz usr/share/man/man1/veltor-data.1.gz usr/share/doc/veltor/README.md usr/share/doc/veltor/LICENSE usr/share/doc/veltor/copyright \
  usr/share/doc/veltor/changelog.gz usr/share/doc/veltor/examples/60-veltor-parport.rules \
  usr/share/doc/veltor/examples/veltor-alerts.yml usr/share/doc/veltor/examples/example.answers \
  usr/share/doc/veltor/examples/home-assistant-automations.yaml \
  usr/lib/systemd/system/veltor@.service; do
  [ -f "$root/$file" ] || { echo "FAIL: the package holds no /$file"; fail=1; }
done
# What the packaged README and pages name is in the package.
. "$(dirname "$0")/named_paths.bash"
check_named_paths "$root" /usr
grep -qx 'ExecStart=/usr/bin/veltor --no-window --backup=numbered $VELTOR_OPTIONS' "$root/usr/lib/systemd/system/veltor@.service" ||
  { echo "FAIL: the packaged veltor@.service does not start /usr/bin/veltor"; fail=1; }
out=$("$root/usr/bin/veltor-sim" --help 2>&1)
status=$?
[ $status -eq 0 ] || { echo "FAIL: packaged veltor-sim --help: status $status"; fail=1; }
echo "$out" | head -n1 | grep -q '^usage: veltor-sim ' || { echo "FAIL: packaged veltor-sim --help gave no usage:"; echo "$out"; fail=1; }
echo "$out" | grep -q -- '--trace FILE' || { echo "FAIL: packaged veltor-sim --help lists no options:"; echo "$out"; fail=1; }
out=$("$root/usr/bin/veltor-data" --version 2>&1)
[ "$out" = "veltor-data $version" ] || { echo "FAIL: packaged veltor-data --version says '$out'"; fail=1; }
out=$("$root/usr/bin/veltor" --version 2>&1)
status=$?
[ $status -eq 0 ] && [ "$out" = "veltor $version" ] ||
  { echo "FAIL: packaged veltor --version: status $status, '$out', expected 'veltor $version'"; fail=1; }
"$root/usr/bin/veltor" --bogus >/dev/null 2>"$work/usage"
status=$?
[ $status -eq 2 ] && grep -q '^usage: veltor' "$work/usage" ||
  { echo "FAIL: packaged veltor --bogus: status $status, expected 2 and a usage line"; cat "$work/usage"; fail=1; }

[ $fail -eq 0 ] && echo "install and package: ok ($(basename "$deb"), Depends: $depends)"
exit $fail
