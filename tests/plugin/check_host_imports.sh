#!/usr/bin/env bash
# Compares what a built plug-in imports from the host library with the list of host
# operations it may use, and names every import that is not on the list.
#
#   check_host_imports.sh LIST PLUGIN HOST_LIBRARY
#
# PLUGIN ending in .dll is read as a Windows DLL (its import table for HOST_LIBRARY's
# file name, through OBJDUMP, default x86_64-w64-mingw32-objdump); anything else as an
# ELF library (its undefined dynamic symbols that HOST_LIBRARY defines, through NM,
# default nm). Names are demangled with CXXFILT (default c++filt): both targets mangle
# the Itanium way, so one list in demangled form serves both.
#
# LIST has one import per line, the demangled name, then '#' and the operation of the
# host's contract that it serves. Empty lines and lines starting with '#' are comments.
set -euo pipefail
export LC_ALL=C

if [ $# -ne 3 ]; then
  echo "usage: $0 LIST PLUGIN HOST_LIBRARY" >&2
  exit 2
fi
list=$1 plugin=$2 host=$3
for f in "$list" "$plugin" "$host"; do
  [ -f "$f" ] || { echo "not found: $f" >&2; exit 2; }
done
nm=${NM:-nm}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
cxxfilt=${CXXFILT:-c++filt}

imports() {
  case "$plugin" in
    *.dll|*.DLL)
      # The block that follows "DLL Name: <host>" lists hint and name, one import a line.
      "$objdump" -p "$plugin" | awk -v dll="$(basename "$host")" '
        /^[ \t]*DLL Name:/ { inside = (tolower($3) == tolower(dll)); next }
        inside && /^[ \t]*$/ { inside = 0 }
        inside && $1 != "vma:" && NF >= 3 { print $NF }'
      ;;
    *)
      # Undefined here and defined there; version suffixes (name@VERSION) dropped.
      comm -12 \
        <("$nm" -D --undefined-only "$plugin" | awk '{ sub(/@.*/, "", $NF); print $NF }' | sort -u) \
        <("$nm" -D --defined-only "$host" | awk '{ sub(/@.*/, "", $NF); print $NF }' | sort -u)
      ;;
  esac
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
imports | "$cxxfilt" | sort -u >"$scratch/imported"

# The list's names, and its entries that say nothing about what they serve.
status=0
sed -e 's/^[ \t]*//' "$list" | grep -v -e '^#' -e '^$' >"$scratch/entries" || true
grep -v '#[ \t]*[^ \t]' "$scratch/entries" >"$scratch/untraced" || true
sed -e 's/[ \t]*#.*$//' "$scratch/entries" | sort -u >"$scratch/allowed"

if [ -s "$scratch/untraced" ]; then
  echo "$list: every entry needs '#' and the operation of the host's contract it serves; these have none:"
  sed 's/^/    /' "$scratch/untraced"
  status=1
fi

comm -23 "$scratch/imported" "$scratch/allowed" >"$scratch/unlisted"
if [ -s "$scratch/unlisted" ]; then
  count=$(wc -l <"$scratch/unlisted")
  echo "$(basename "$plugin") imports $count host operation(s) that are not on the list $list."
  echo "If it is an operation that the host's libraries offer to plug-ins, add its line to the"
  echo "list, with that operation after '#'; otherwise the plug-in must not use it (a host"
  echo "that exports only its contract would refuse to load the plug-in):"
  sed 's/$/    # <the operation of the host contract it serves>/' "$scratch/unlisted"
  status=1
fi

comm -13 "$scratch/imported" "$scratch/allowed" >"$scratch/unused"
if [ -s "$scratch/unused" ]; then
  echo "Listed but not imported by this build (the other target may still need them; an entry"
  echo "that neither the native library nor the DLL imports can go):"
  sed 's/^/    /' "$scratch/unused"
fi

if [ $status -eq 0 ]; then
  echo "$(basename "$plugin"): $(wc -l <"$scratch/imported") imports from $(basename "$host"), all on the list"
fi
exit $status
