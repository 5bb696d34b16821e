#!/usr/bin/env bash
# The host's set-up for the application, on a folder standing for the
# host's root: it makes the group arvex (with the users named), the folder of
# controller claims (root's, the group's, mode 3770) and the boot-time entry
# that makes it again; it puts right a folder found wrong (a link, another
# mode or group, claims of the group's users made before) and leaves what a
# link pointed to alone; run again it changes nothing and asks for no rights.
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
[ "$(stat -c '%g %a' "$r/run/arvex/arvex-controller-localhost-1883.lock")" = "$(gid_of_arvex "$r") 660" ] ||
  fail "old: a claim made before is not the group's"

# --- what it refuses ------------------------------------------------------------
ARVEX_HOST_ROOT=$work/fresh "$script" 'no body' >/dev/null 2>&1 && fail "a user name with a space was taken"

[ "$failures" -eq 0 ] && echo "host set-up: all checks passed"
exit $((failures > 0))
