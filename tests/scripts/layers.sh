#!/usr/bin/env bash
# Includes run from a layer to the layers below it, never upwards:
#   app -> chart -> run -> board -> platform
# (tests, bench, tools and the fuzz targets may include any layer).
set -uo pipefail
source_dir=${2:?usage: layers.sh BUILD_DIR SOURCE_DIR}
# SOURCE_DIR is the tests folder; the layers sit beside it.
cd "$source_dir/.." || exit 1

# The layers each folder may include, itself among them.
declare -A allowed=(
  [app]="app chart run board platform"
  [chart]="chart run board platform"
  [run]="run board platform"
  [board]="board platform"
  [platform]="platform"
)
fail=0
for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || { echo "FAIL: no folder $layer/ in $(pwd): the layers moved, say so here"; exit 1; }
  while IFS=: read -r file line target; do
    top=${target%%/*}
    case " ${allowed[$layer]} " in
      *" $top "*) ;;
      *) echo "FAIL: $file:$line includes \"$target\": $layer/ may include only ${allowed[$layer]// /, }." \
              "Move what both need down into a lower layer, or pass it in from above."
         fail=1 ;;
    esac
  done < <(grep -rnoE '^#include "[^"]+"' "$layer" | sed -E 's/#include "([^"]+)"/\1/')
done
exit $fail
