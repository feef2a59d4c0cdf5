#!/bin/sh
# The test handler: records one launch as a file in $VELMO_TEST_LAUNCHES holding
# every argument followed by a NUL byte. The file appears whole (renamed into place).
set -eu
partial=$(mktemp "$VELMO_TEST_LAUNCHES/.partial.XXXXXX")
printf '%s\0' "$@" > "$partial"
mv "$partial" "$VELMO_TEST_LAUNCHES/$(date +%s%N)-$$.launch"
