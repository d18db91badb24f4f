#!/bin/sh
# Formats every C++ source of the project with the house style (.clang-format).
#   --check   report the files that differ from the style; exit 1 if any do
set -e
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h')
if [ "$1" = "--check" ]; then
    bad=0
    for f in $files; do
        if ! clang-format "$f" | cmp -s - "$f"; then
            echo "not formatted: $f"
            bad=1
        fi
    done
    exit $bad
fi
clang-format -i $files
