#!/usr/bin/env bash
# Includes run from a layer to the layers below it, never upwards:
#   app -> chart -> run -> board -> platform
# Inside platform/ the same holds between its parts, and tools/ reaches into the layers only for
# what the data tool shares with the logger (tests, bench and the fuzz targets may include any).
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

# The parts of platform/. Its own files are the base that every part builds on, except those that
# put the parts together into the host; each sub-folder is a part of its own.
host_files="Host PosixFile RealHost ScreenServices"
declare -A platform_allowed=(
  [host]="host base port screen terminal"
  [base]="base"
  [port]="port base"
  [screen]="screen base"
  [terminal]="terminal base"
  [datafile]="datafile base"
  [export]="export base"
  [sim]="sim base port datafile"
)
# What tools/ may include beside itself: these files, and these parts of platform/.
tools_files="app/CommandLine.h chart/Colours.h platform/screen/Framebuffer.h platform/screen/VideoDriver.h"
tools_parts="base datafile terminal"

# includes FOLDER: "file:line:target" for each include of a file under FOLDER.
includes() { grep -rnoE '^#include "[^"]+"' "$1" | sed -E 's/#include "([^"]+)"/\1/'; }

# The part of platform/ that the path platform/... belongs to.
part() {
  local rest=${1#platform/} stem
  if [[ $rest == */* ]]; then
    echo "${rest%%/*}"
    return
  fi
  stem=${rest%.*}
  case " $host_files " in
    *" $stem "*) echo host ;;
    *) echo base ;;
  esac
}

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
  done < <(includes "$layer")
done

while IFS=: read -r file line target; do
  [[ $target == platform/* ]] || continue
  from=$(part "$file")
  to=$(part "$target")
  if [ -z "${platform_allowed[$from]+set}" ]; then
    echo "FAIL: $file: platform/$from/ is a part with no rule: say in layers.sh which parts it may include"
    fail=1
    continue
  fi
  case " ${platform_allowed[$from]} " in
    *" $to "*) ;;
    *) echo "FAIL: $file:$line includes \"$target\": platform's part $from may include only" \
            "${platform_allowed[$from]// /, } (base: the files of platform/ itself but $host_files)." \
            "Move what both need into the base, or pass it in from the host."
       fail=1 ;;
  esac
done < <(includes platform)

while IFS=: read -r file line target; do
  [[ $target == tools/* ]] && continue
  case " $tools_files " in *" $target "*) continue ;; esac
  if [[ $target == platform/* ]]; then
    case " $tools_parts " in *" $(part "$target") "*) continue ;; esac
  fi
  echo "FAIL: $file:$line includes \"$target\": tools/ may include only tools/, $tools_files and" \
       "platform's parts $tools_parts. What the data tool shares with the logger goes in a small file of its own."
  fail=1
done < <(includes tools)
exit $fail
