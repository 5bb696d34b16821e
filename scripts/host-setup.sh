#!/usr/bin/env bash
# Makes what the edger application needs of the host it runs on; does
# nothing (and asks for no rights) when all of it is there already.
#
#   - the group "arvex" of the application's users; the users named on the
#     command line are added to it (a user's new group counts from its next
#     login);
#   - /run/arvex, the host's folder of controller claims (one claim per I/O
#     daemon, whoever starts the application): root's, of the group arvex,
#     mode 3770 (the group's users make claims in it, none can remove or
#     rename another's, and nobody else can look in it). The claim files in
#     it are left as they are: the group's users may rename and replace their
#     own, so root changes nothing by name in it (a name could be made a link
#     to any file of the host meanwhile). The application refuses a claim
#     file that is not a plain file of the group with mode 0660, and says so;
#     its owner (or root) removes it;
#   - /etc/tmpfiles.d/arvex.conf, which makes the folder again at every boot
#     (/run is emptied then).
#
# Run by scripts/deps.sh. ARVEX_HOST_ROOT names a folder that stands for the
# host's root (its etc/group, run/ and etc/tmpfiles.d/), for the script's
# own test.
set -euo pipefail

root=${ARVEX_HOST_ROOT:-}
group=arvex
folder=$root/run/arvex
conf=$root/etc/tmpfiles.d/arvex.conf
line="d /run/arvex 3770 root $group -"
users=("$@")

for user in "${users[@]}"; do
  [[ $user =~ ^[a-z_][a-z0-9_.-]*\$?$ ]] || { echo "host-setup: not a user name: $user" >&2; exit 2; }
done

group_id() {
  if [ -n "$root" ]; then
    awk -F: -v g="$group" '$1 == g { print $3 }' "$root/etc/group"
  else
    getent group "$group" | cut -d: -f3
  fi
}

in_group() {
  if [ -n "$root" ]; then
    awk -F: -v g="$group" -v u="$1" '$1 == g { n = split($4, m, ","); for (i = 1; i <= n; i++) if (m[i] == u) found = 1 } END { exit !found }' "$root/etc/group"
  else
    id -nG "$1" 2>/dev/null | tr ' ' '\n' | grep -qx "$group"
  fi
}

# Whether everything is as it should be: the group with the users named,
# the folder and the boot-time entry. Not the claim files: their owners may
# change them, and no change of theirs should send a later run the root way.
in_place() {
  local gid
  gid=$(group_id)
  [ -n "$gid" ] || return 1
  [ -d "$folder" ] && [ ! -L "$folder" ] || return 1
  [ "$(stat -c '%u %g %a' "$folder")" = "0 $gid 3770" ] || return 1
  [ -f "$conf" ] && grep -qxF "$line" "$conf" || return 1
  local user
  for user in "${users[@]}"; do
    in_group "$user" || return 1
  done
}

in_place && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "host-setup: the group $group and the folder /run/arvex are made as root"
  if [ -n "$root" ]; then
    exec sudo ARVEX_HOST_ROOT="$root" "$0" "$@"
  fi
  exec sudo "$0" "$@"
fi

prefix=()
[ -z "$root" ] || prefix=(--prefix "$root")
[ -n "$(group_id)" ] || groupadd "${prefix[@]}" --system "$group"
gid=$(group_id)
added=()
for user in "${users[@]}"; do
  if ! in_group "$user"; then
    usermod "${prefix[@]}" -aG "$group" "$user"
    added+=("$user")
  fi
done

# Anything else of that name goes: a link could send the claims elsewhere.
if [ -L "$folder" ] || { [ -e "$folder" ] && [ ! -d "$folder" ]; }; then
  rm -f "$folder"
fi
mkdir -p "$folder"
chown 0:"$gid" "$folder"
chmod 3770 "$folder"

mkdir -p "$(dirname "$conf")"
printf '# The edger application'"'"'s folder of controller claims (scripts/host-setup.sh).\n%s\n' "$line" >"$conf"
chmod 0644 "$conf"
echo "host-setup: the group $group, /run/arvex and ${conf#"$root"} are in place"
# A process keeps the groups its login gave it: the sessions already open of
# an account just added (this one too) are not in the group yet.
for user in "${added[@]}"; do
  echo "host-setup: added $user to the group $group; it counts from $user's next login (or \`newgrp $group\` in a shell of $user's)"
done
