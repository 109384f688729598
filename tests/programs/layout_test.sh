#!/usr/bin/env bash
# README.md's Layout block against the tree: every folder of src/ is a layer
# of src/CMakeLists.txt (coopt_layer) and has an entry in the block, whose
# "links to" column names exactly the layers that the layer links.
# Usage: tests/programs/layout_test.sh <source_dir>
set -euo pipefail
source_dir=$1

# "folder link link ..." per layer, from the coopt_layer calls (which may
# span lines; only coopt_ links are layers).
cmake_layers() {
  awk '
    /^coopt_layer\(/ { call = ""; in_call = 1 }
    in_call { call = call " " $0 }
    in_call && /\)/ {
      in_call = 0
      gsub(/[()]/, " ", call)
      n = split(call, word, /[ \t]+/)
      folder = ""; links = ""; after_links = 0; k = 0
      for (w = 1; w <= n; w++) {
        if (word[w] == "") continue
        k++
        if (k == 3) folder = word[w]
        if (word[w] == "LINKS") { after_links = 1; continue }
        if (word[w] == "SOURCES") { after_links = 0; continue }
        if (after_links && word[w] ~ /^coopt_/) links = links " " substr(word[w], 7)
      }
      print folder links
    }' "$source_dir/src/CMakeLists.txt"
}

# "folder link link ..." per src/ entry of the README's block: the links
# column starts where the header's "links to" does; an entry goes on over
# the lines that start with blanks.
readme_layers() {
  awk '
    $0 == "## Layout" { in_section = 1; next }
    in_section && /^## / { exit }
    in_section && $0 == "```" { if (in_block) exit; in_block = 1; header = 1; next }
    !in_block { next }
    header { column = index($0, "links to"); header = 0; next }
    /^[^ ]/ { if (entry != "") print entry; entry = "" }
    /^src\// { folder = $1; sub(/^src\//, "", folder); sub(/\/$/, "", folder); entry = folder }
    entry != "" {
      links = column > 0 ? substr($0, column) : ""
      gsub(/,/, " ", links)
      n = split(links, word, /[ \t]+/)
      for (w = 1; w <= n; w++) if (word[w] != "") entry = entry " " word[w]
    }
    END { if (entry != "") print entry }' "$source_dir/README.md"
}

sorted_words() { tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' '; }

failed=0
declare -A cmake_links readme_links
while read -r folder links; do cmake_links[$folder]=$(sorted_words <<< "$links"); done < <(cmake_layers)
while read -r folder links; do readme_links[$folder]=$(sorted_words <<< "${links:-}"); done < <(readme_layers)

for path in "$source_dir"/src/*/; do
  folder=$(basename "$path")
  if [ -z "${cmake_links[$folder]+set}" ]; then
    echo "src/$folder/ is no layer of src/CMakeLists.txt" >&2
    failed=1
  fi
done
for folder in "${!cmake_links[@]}"; do
  if [ ! -d "$source_dir/src/$folder" ]; then
    echo "src/CMakeLists.txt names a layer src/$folder/ that does not exist" >&2
    failed=1
  elif [ -z "${readme_links[$folder]+set}" ]; then
    echo "README.md's Layout has no entry for src/$folder/" >&2
    failed=1
  elif [ "${readme_links[$folder]}" != "${cmake_links[$folder]}" ]; then
    echo "README.md's Layout says src/$folder/ links to: ${readme_links[$folder]}; src/CMakeLists.txt: ${cmake_links[$folder]}" >&2
    failed=1
  fi
done
for folder in "${!readme_links[@]}"; do
  if [ -z "${cmake_links[$folder]+set}" ]; then
    echo "README.md's Layout names src/$folder/, no layer of src/CMakeLists.txt" >&2
    failed=1
  fi
done
[ $failed -ne 0 ] || echo "README.md's Layout names every layer of src/ with its links"
exit $failed
