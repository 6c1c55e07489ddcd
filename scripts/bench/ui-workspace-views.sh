#!/usr/bin/env bash
# The workspace views with 1,000 projects in the web deployment (Chromium, real service): switch
# to first paint (target 200 ms), one search keystroke (target 16 ms), and the frame rate while
# the card grid scrolls, from a Chromium performance trace (target 60 fps).
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$NODARA_ROOT/$BUILD_DIR ;; esac
export BUILD_DIR
cd "$NODARA_ROOT/ui"
node tools/bench-workspace-view.mjs "${ROUNDS:-5}"
