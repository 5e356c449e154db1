#!/usr/bin/env bash
# Root in veltor-sim's hands, as root runs it (the test command runs as root): started through
# sudo (SUDO_UID and SUDO_GID, as sudo sets them), the running logger is that user, with that
# user's groups and no capability left (/proc/PID/status), before any file is opened: its data file
# and its trace belong to the user, and nothing is said of root. Started by root itself it stays
# root and says so once on stderr.
# Usage: privilege.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/faults.bash" "$1"
[ "$(id -u)" = 0 ] || { echo "skip: root is what this is about; run as root"; exit 77; }
uid=$(id -u nobody 2>/dev/null) || { echo "skip: no user nobody"; exit 77; }
gid=$(id -g nobody)
chmod 711 "$work"  # the user must reach the folder below
mkdir -m 1777 "$work/shared"

# status_field NAME: the field of the running logger's /proc/PID/status, blanks made single.
status_field() { awk -v f="$1:" '$1 == f { $1 = ""; sub(/^ /, ""); print }' "/proc/$pid/status"; }

start_pty sudo env SUDO_UID="$uid" SUDO_GID="$gid" SUDO_USER=nobody "$sim" --trace "$work/shared/sudo.vcd"
wait_text sudo "LPT2" || { bad "through sudo: no first question"; cat "$work/sudo/transcript"; exit 1; }
keys sudo "1\r1\r1\rY\r$work/shared/sudo.dat\rY\r"
wait_file "$work/shared/sudo.dat" || bad "through sudo: no records"
[ "$(status_field Uid)" = "$uid $uid $uid $uid" ] || bad "through sudo: Uid $(status_field Uid), not $uid throughout"
[ "$(status_field Gid)" = "$gid $gid $gid $gid" ] || bad "through sudo: Gid $(status_field Gid), not $gid throughout"
[ "$(status_field Groups | tr ' ' '\n' | sort -n | xargs)" = "$(id -G nobody | tr ' ' '\n' | sort -n | xargs)" ] ||
  bad "through sudo: Groups $(status_field Groups), not those of nobody ($(id -G nobody))"
for field in CapEff CapPrm CapAmb; do
  [ "$(status_field $field)" = 0000000000000000 ] || bad "through sudo: $field $(status_field $field), not 0"
done
for file in sudo.dat sudo.vcd; do
  [ "$(stat -c %u "$work/shared/$file")" = "$uid" ] || bad "through sudo: $file belongs to uid $(stat -c %u "$work/shared/$file")"
done
keys sudo '\033OP'
end_pty sudo
[ "$status" = 0 ] || bad "through sudo: exit status $status, expected 0"
grep -qa "running as root" "$work/sudo/transcript" && bad "through sudo: a note of root"
check_records "through sudo" "$work/shared/sudo.dat" 1 cut

start_pty root "$sim"
wait_text root "LPT2" || { bad "root: no first question"; cat "$work/root/transcript"; exit 1; }
keys root "1\r1\r1\rY\r$work/root.dat\rY\r"
wait_file "$work/root.dat" || bad "root: no records"
[ "$(status_field Uid)" = "0 0 0 0" ] || bad "root: Uid $(status_field Uid), not root"
keys root '\033OP'
end_pty root
[ "$status" = 0 ] || bad "root: exit status $status, expected 0"
[ "$(grep -ac 'veltor-sim: running as root: ' "$work/root/transcript")" = 1 ] || bad "root: the note of root not said once"

[ $fail -eq 0 ] && echo "privilege: ok"
exit $fail
