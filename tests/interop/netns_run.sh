#!/bin/sh
# Runs a test program in a network namespace of its own whose only
# interface is loopback, so that nothing it starts (a browser above all) can
# reach past this machine, even by mistake. A default route on lo lets the
# browser's connectivity check pass without any way out.
#
#   netns_run.sh PROGRAM ARGS...
#
# Where the namespace is refused, the program runs with
# QUORVEL_NETNS_REFUSED set to the reason and skips what needs it.
set -u

if [ "$(id -u)" -eq 0 ]; then
  flags=-n
else
  flags=-rn
fi

if ! reason=$(unshare $flags true 2>&1); then
  QUORVEL_NETNS_REFUSED="unshare $flags was refused: ${reason:-no reason given}" exec "$@"
fi

exec unshare $flags sh -c '
  if ! out=$( { ip link set lo up && ip route add default dev lo; } 2>&1); then
    QUORVEL_NETNS_REFUSED="loopback in the new namespace could not be set up: $out" exec "$@"
  fi
  QUORVEL_NETNS=loopback exec "$@"
' sh "$@"
