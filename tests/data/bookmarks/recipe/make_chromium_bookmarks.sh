#!/bin/sh
# Writes ../chromium-Bookmarks with Debian's Chromium: a throwaway profile,
# this folder loaded as an unpacked extension that creates the bookmarks,
# then the profile's own "Bookmarks" file copied out.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
chromium --headless=new --no-sandbox --user-data-dir="$profile" \
  --disable-extensions-except="$here" --load-extension="$here" \
  --no-first-run about:blank >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 60); do
  if [ -f "$profile/Default/Bookmarks" ] && grep -q nhk "$profile/Default/Bookmarks"; then break; fi
  sleep 1
done
sleep 2
kill "$pid"; wait "$pid" 2>/dev/null || true
cp "$profile/Default/Bookmarks" "$here/../chromium-Bookmarks"
