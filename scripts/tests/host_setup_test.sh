#!/usr/bin/env bash
# The host's set-up for the application, on a folder standing for the
# host's root: it makes the group arvex (with the users named), the folder of
# controller claims (root's, the group's, mode 3770) and the boot-time entry
# that makes it again; it puts right a folder found wrong (a link, another
# mode or group) and leaves what a link pointed to alone; run again it
# changes nothing and asks for no rights. It never changes a claim file in
# the folder: a member of the group who keeps turning its claim into a link
# to a root's set-user-id file while root's set-up runs leaves that file as
# it was, and a claim's mode sends no later run the root way. It says which
# accounts it added, and that the group counts from their next login.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
script=$here/host-setup.sh
if [ "$(id -u)" -ne 0 ]; then
  echo "only root makes root's folders and groups: skipped"
  exit 77
fi
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A host's root with its user and group files.
fresh_root() {
  local r=$1
  mkdir -p "$r/etc" "$r/run"
  printf 'root:x:0:\nnogroup:x:65534:\n' >"$r/etc/group"
  printf 'root:*::\nnogroup:*::\n' >"$r/etc/gshadow"
  printf 'root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n' >"$r/etc/passwd"
  printf 'root:*:1::::::\nnobody:*:1::::::\n' >"$r/etc/shadow"
}

gid_of_arvex() { awk -F: '$1 == "arvex" { print $3 }' "$1/etc/group"; }

# Everything as it should be, in the root given.
check_in_place() {
  local r=$1 gid
  gid=$(gid_of_arvex "$r")
  [ -n "$gid" ] || { fail "$2: no group arvex"; return; }
  awk -F: '$1 == "arvex" { exit !($4 ~ /(^|,)nobody(,|$)/) }' "$r/etc/group" || fail "$2: nobody is not in the group arvex"
  [ -d "$r/run/arvex" ] && [ ! -L "$r/run/arvex" ] || fail "$2: /run/arvex is not a folder"
  [ "$(stat -c '%u %g %a' "$r/run/arvex")" = "0 $gid 3770" ] ||
    fail "$2: /run/arvex is $(stat -c '%u %g %a' "$r/run/arvex"), not 0 $gid 3770"
  grep -qxF "d /run/arvex 3770 root arvex -" "$r/etc/tmpfiles.d/arvex.conf" 2>/dev/null ||
    fail "$2: /etc/tmpfiles.d/arvex.conf does not make the folder at boot"
}

# --- a host without any of it -------------------------------------------------
r=$work/fresh
fresh_root "$r"
ARVEX_HOST_ROOT=$r "$script" nobody >/dev/null || fail "fresh: the set-up failed"
check_in_place "$r" fresh
before=$(cd "$r" && find . -printf '%p %u %g %m %T@\n' | sort; cat etc/group)
said=$(ARVEX_HOST_ROOT=$r "$script" nobody 2>&1) || fail "again: the set-up failed"
[ -z "$said" ] || fail "again: it did something: $said"
after=$(cd "$r" && find . -printf '%p %u %g %m %T@\n' | sort; cat etc/group)
[ "$before" = "$after" ] || fail "again: something changed"

# --- a folder found wrong -----------------------------------------------------
r=$work/link
fresh_root "$r"
mkdir -p "$work/elsewhere"
chmod 0755 "$work/elsewhere"
ln -s "$work/elsewhere" "$r/run/arvex"
ARVEX_HOST_ROOT=$r "$script" nobody >/dev/null || fail "link: the set-up failed"
check_in_place "$r" link
[ "$(stat -c '%a' "$work/elsewhere")" = 755 ] || fail "link: the folder the link pointed to was changed"

r=$work/old
fresh_root "$r"
mkdir -m 0700 "$r/run/arvex"
printf '123\n' >"$r/run/arvex/arvex-controller-localhost-1883.lock"
chmod 0600 "$r/run/arvex/arvex-controller-localhost-1883.lock"
ARVEX_HOST_ROOT=$r "$script" nobody >/dev/null || fail "old: the set-up failed"
check_in_place "$r" old
[ "$(stat -c '%u %g %a' "$r/run/arvex/arvex-controller-localhost-1883.lock")" = "0 0 600" ] ||
  fail "old: a claim made before was changed: $(stat -c '%u %g %a' "$r/run/arvex/arvex-controller-localhost-1883.lock")"

# --- what it says of an account it adds ----------------------------------------
r=$work/added
fresh_root "$r"
said=$(ARVEX_HOST_ROOT=$r "$script" nobody 2>&1) || fail "added: the set-up failed"
grep -qF "added nobody to the group arvex; it counts from nobody's next login (or \`newgrp arvex\`" <<<"$said" ||
  fail "added: it does not say that the account was added and counts from its next login: $said"
rm "$r/etc/tmpfiles.d/arvex.conf"
said=$(ARVEX_HOST_ROOT=$r "$script" nobody 2>&1) || fail "added: the set-up again failed"
grep -q "added" <<<"$said" && fail "added: it says it added an account already in the group: $said"

# --- a member of the group turns its claims into links during root's run -----
# The member keeps making claim files under new names and turning each, by a
# rename, into a link to a root's mode-4755 file, as fast as it can, while
# root's set-up runs the root way again and again (its boot-time entry gone
# each time). A set-up that changes a claim it found by name changes that
# file through the link.
r=$work/race
fresh_root "$r"
ARVEX_HOST_ROOT=$r "$script" nobody >/dev/null || fail "race: the set-up failed"
gid=$(gid_of_arvex "$r")
chmod 0755 "$work" "$r" "$r/run" # the member passes through to the folder
precious=$work/precious
printf 'set-user-id program\n' >"$precious"
chmod 4755 "$precious"
mkdir "$work/member"
chown 65534 "$work/member"
setpriv --reuid=65534 --regid="$gid" --clear-groups /usr/bin/python3 -c '
import os, sys
folder, target, member = sys.argv[1:4]
os.chdir(folder)
n = 0
while not os.path.exists(member + "/stop"):
    names = []
    for _ in range(20):
        n += 1
        names.append("arvex-controller-localhost-%d.lock" % n)
        open(names[-1], "w").close()
    for name in names:
        try:
            os.symlink(target, "link.tmp")
        except FileExistsError:
            pass
        try:
            os.rename("link.tmp", name)
        except OSError:
            pass  # root took it over
    if not os.path.exists(member + "/swapping"):
        open(member + "/swapping", "w").close()
' "$r/run/arvex" "$precious" "$work/member" &
swapper=$!
# Until it swaps (or has ended, unable to).
while [ ! -e "$work/member/swapping" ] && kill -0 "$swapper" 2>/dev/null; do sleep 0.01; done
[ -e "$work/member/swapping" ] || fail "race: the member could not swap its claim (the check needs it)"
for _ in $(seq 10); do
  rm -f "$r/etc/tmpfiles.d/arvex.conf"
  ARVEX_HOST_ROOT=$r "$script" nobody >/dev/null || fail "race: the set-up failed"
done
: >"$work/member/stop"
wait "$swapper"
check_in_place "$r" race
[ "$(stat -c '%u %g %a' "$precious")" = "0 0 4755" ] ||
  fail "race: the file the member's link pointed to was changed: $(stat -c '%u %g %a' "$precious")"
[ "$(cat "$precious")" = "set-user-id program" ] || fail "race: the file the member's link pointed to was written"

claim=arvex-controller-localhost-1883.lock
# A claim of a mode its member chose is the member's affair: the set-up
# finds everything in place, changes nothing and asks for no rights.
rm -f "$r/run/arvex/"*
setpriv --reuid=65534 --regid="$gid" --clear-groups bash -c ': >"$1" && chmod 0600 "$1"' member "$r/run/arvex/$claim"
before=$(cd "$r" && find . -printf '%p %u %g %m %T@\n' | sort)
said=$(ARVEX_HOST_ROOT=$r "$script" nobody 2>&1) || fail "race: the set-up after failed"
[ -z "$said" ] || fail "race: a claim's mode sent the set-up the root way: $said"
after=$(cd "$r" && find . -printf '%p %u %g %m %T@\n' | sort)
[ "$before" = "$after" ] || fail "race: the set-up changed something for a claim's mode"

# --- what it refuses ------------------------------------------------------------
ARVEX_HOST_ROOT=$work/fresh "$script" 'no body' >/dev/null 2>&1 && fail "a user name with a space was taken"

[ "$failures" -eq 0 ] && echo "host set-up: all checks passed"
exit $((failures > 0))
