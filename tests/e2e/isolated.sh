#!/bin/sh
# Runs a test with a /dev/shm of its own where the system allows it. JACK
# keeps its registry of servers there, with eight slots for the whole
# machine; a server that ends abnormally keeps its slot, and the private
# servers of test runs would fill them up for everyone.
if unshare -m true 2>/dev/null; then
  exec unshare -m sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"' sh "$@"
fi
exec "$@"
