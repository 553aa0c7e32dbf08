#!/bin/sh
# The scenarios given, in one run, on a machine without OpenGL (no EGL vendor to load):
# every step still holds, screenshots hold without a picture, and the host says once
# that it only records.
# usage: without_gl.sh XPOV-SIM PLUGIN SCENARIO...
sim=$1
plugin=$2
shift 2
out=$(__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent "$sim" --plugin "$plugin" "$@" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit 1
notes=$(printf '%s\n' "$out" | grep -c 'no OpenGL, frames are recorded but not drawn')
[ "$notes" -eq 1 ] || { echo "expected the note once, saw it $notes times"; exit 1; }
