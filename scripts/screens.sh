#!/usr/bin/env bash
# Screenshots for a person to look at: the home dashboard, a workspace of 30 project cards (notes
# folded and unfolded) and a project's details dialog, at 1280×800 and at phone size, from the web
# deployment served by the real companion service in Debian's Chromium.
# Output: $SCREENS_DIR, by default screens/ in the build folder.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$NODARA_ROOT/$BUILD_DIR ;; esac
export BUILD_DIR
out=${SCREENS_DIR:-$BUILD_DIR/screens}
case $out in /*) ;; *) out=$PWD/$out ;; esac
cd "$NODARA_ROOT/ui"
node tools/screens.mjs "$out"
