#!/usr/bin/env bash
# Reads the built LV2 bundle's description with lv2info (lilv), as LV2 hosts
# do, and checks the plug-in's identity and maintainer.
#   check-lv2-description.sh BUNDLE.lv2 URI
set -euo pipefail

bundle="$1" uri="$2"

command -v lv2info >/dev/null || { echo "SKIP: lv2info (lilv-utils) not installed"; exit 77; }

info="$(LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)" lv2info "$uri")"
echo "$info" | grep -E '^\s*(Name|Class|Author[A-Za-z ]*|Bundle):' || true

fail() { echo "FAIL: $*"; exit 1; }

echo "$info" | grep -qE '^\s*Name:\s+Vantor v2$' || fail "name is not \"Vantor v2\""
echo "$info" | grep -qE '^\s*Author:\s+Corvana Labs$' || fail "author is not \"Corvana Labs\""
email="$(echo "$info" | sed -nE 's/^\s*Author Email:\s+(.*)$/\1/p')"
[ "$email" = "mailto:support@corvanalabs.com" ] || fail "author e-mail is \"$email\", expected mailto:support@corvanalabs.com"
echo "$info" | grep -qE '^\s*Author Homepage:\s+https://corvanalabs.com' || fail "author homepage missing"
echo "ok: LV2 description"
