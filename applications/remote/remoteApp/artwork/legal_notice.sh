#!/usr/bin/env bash
# Assembles the legal notice: the Debian copyright file of every package whose shared library the
# given program needs, and of the named packages whose files the program carries or loads, with
# CR LF line ends. The tree's own shared libraries (those below <build tree>) name no package: what
# they need counts instead. legal_notice.sh <program> <build tree> <output> [package ...]
set -euo pipefail
program=$1
tree=$(readlink -f "$2")
output=$3
shift 3

loaded=$(ldd "$program" </dev/null)
# The program and each of the tree's libraries it reaches, read once each; the system's libraries
# they need are gathered first and looked up below in one query, since every dpkg query reads the
# whole package database (a quarter of a minute for the program's 190 libraries one by one).
declare -A read_files=()
declare -A outside=()
libraries=()
pending=("$program")
while ((${#pending[@]} > 0)); do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  [[ -z "${read_files[$file]:-}" ]] || continue
  read_files[$file]=1
  while read -r library; do
    path=$(awk -v name="$library" '$1 == name && $3 ~ /^\// && !found { print $3; found = 1 }' <<<"$loaded")
    # The loader itself is listed by its path alone.
    [[ -n "$path" ]] || path=$(awk -v name="/$library" 'substr($1, length($1) - length(name) + 1) == name && !found { print $1; found = 1 }' <<<"$loaded")
    if [[ -z "$path" ]]; then
      echo "legal_notice: $library is not found" >&2
      exit 1
    fi
    if [[ "$(readlink -f "$path")" == "$tree"/* ]]; then
      pending+=("$(readlink -f "$path")")
      continue
    fi
    if [[ -z "${outside[$path]:-}" ]]; then
      outside[$path]=1
      libraries+=("$path")
    fi
  done < <(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done

# Each path's package, by the path as linked or else as resolved: the first package dpkg names.
declare -A owner=()
if ((${#libraries[@]} > 0)); then
  queried=("${libraries[@]}")
  for path in "${libraries[@]}"; do
    queried+=("$(readlink -f "$path")")
  done
  while IFS= read -r line; do
    path=${line#*: }
    [[ -n "${owner[$path]:-}" ]] || owner[$path]=${line%%:*}
  done < <(dpkg -S "${queried[@]}" 2>/dev/null </dev/null | grep -v '^diversion by ' || true)
fi

declare -A seen=()
packages=()
for path in "${libraries[@]}"; do
  package=${owner[$path]:-${owner[$(readlink -f "$path")]:-}}
  if [[ -z "$package" ]]; then
    echo "legal_notice: no package holds $path" >&2
    exit 1
  fi
  if [[ -z "${seen[$package]:-}" ]]; then
    seen[$package]=1
    packages+=("$package")
  fi
done

for package in "$@"; do
  if [[ -z "${seen[$package]:-}" ]]; then
    seen[$package]=1
    packages+=("$package")
  fi
done

mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort)
{
  echo "Ixa Remote uses the following open-source components. Their copyright and licence notices follow,"
  echo "as the Debian packages that provide them state them."
  echo
  printf '  %s\n' "${packages[@]}"
  for package in "${packages[@]}"; do
    copyright=/usr/share/doc/$package/copyright
    if [[ ! -f "$copyright" ]]; then
      echo "legal_notice: $copyright is missing" >&2
      exit 1
    fi
    echo
    echo "==============================================================================="
    echo "$package"
    echo "==============================================================================="
    echo
    cat "$copyright"
  done
} | sed 's/\r$//; s/$/\r/' > "$output.part"
mv "$output.part" "$output"
