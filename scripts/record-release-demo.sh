#!/usr/bin/env bash
# Records the 1.0.3 release notes' demo video and its captions from the real desktop app
# (Xvfb, a private keyring, a local service). Needs ffmpeg; writes into ui/src/assets/video.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$NODARA_ROOT/$BUILD_DIR ;; esac
export BUILD_DIR NODARA_BIN="$BUILD_DIR/bin/nodara"
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed: apt-get install ffmpeg" >&2; exit 1; }
mkdir -p "$NODARA_ROOT/ui/src/assets/video"
cd "$NODARA_ROOT/ui"
start_xvfb
with_keyring node tools/record-release-demo.mjs "${1:-$NODARA_ROOT/ui/src/assets/video}"
