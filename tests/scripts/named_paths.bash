# Sourced by the install tests: check_named_paths ROOT PREFIX checks an installed tree in ROOT
# (a DESTDIR, or a package unpacked) against what its README and manual pages name. Every path
# they name below PREFIX's bin, share and lib is there; each link of the README leads to a file
# there; where PREFIX is not /usr, none names the package's places under /usr. Counts failures in
# `fail` and the paths it checked in `named`.
check_named_paths() {
  local root=$1 prefix=$2 docdir="$1$2/share/doc/veltor" path target text
  named=0
  text=$(mktemp)
  {
    cat "$docdir/README.md"
    # The pages as text: groff's hyphens and escapes as the reader sees them.
    for page in "$root$prefix"/share/man/man1/veltor*.1.gz; do
      gzip -dc "$page" | sed -E 's/\\-/-/g; s/\\%//g; s/\\e/\\/g; s/\\&//g'
    done
  } >"$text"
  for path in $(grep -oE "$prefix/(bin|share|lib)/[A-Za-z0-9._@+/-]*" "$text" | sed -E 's/[.,:/]+$//' | sort -u); do
    named=$((named + 1))
    [ -e "$root$path" ] || { echo "FAIL: $path is named but not installed"; fail=1; }
  done
  for target in $(grep -oE '\]\([^)#][^)]*\)' "$docdir/README.md" | sed -E 's/^\]\(//; s/\)$//' | sort -u); do
    case $target in http://* | https://*) continue ;; /*) path=$root$target ;; *) path=$docdir/$target ;; esac
    named=$((named + 1))
    [ -e "$path" ] || { echo "FAIL: the installed README links to $target, which is not installed"; fail=1; }
  done
  if [ "$prefix" != /usr ] && grep -nE '/usr/(share/doc/veltor|lib/systemd/system|bin/veltor|share/man/man1)' "$text"; then
    echo "FAIL: the installed documents name the package's places under /usr, not those below $prefix"; fail=1
  fi
  rm -f "$text"
}
