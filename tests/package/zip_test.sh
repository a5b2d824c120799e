#!/usr/bin/env bash
# The Windows package as a user gets it: cpack makes rzpatch-<version>-win64.zip from the
# build, holding rzpatch.exe, which needs no DLL beyond Windows' own, and README.txt, the
# README with CR LF line ends; the rzpatch.exe taken out of it patches the example board under
# wine as the built one does. Arguments: the build directory, the source directory, the
# version, wine, objdump.
set -euo pipefail
build=$1
source=$2
version=$3
wine=$4
objdump=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
name=rzpatch-$version-win64
zip=$work/out/$name.zip
[ -f "$zip" ] || { echo "no $name.zip made"; ls "$work/out"; exit 1; }

mkdir "$work/x"
(cd "$work/x" && cmake -E tar xf "$zip")
listing=$(cd "$work/x" && find . -type f | sort | tr '\n' ' ')
[ "$listing" = "./$name/README.txt ./$name/rzpatch.exe " ] || { echo "the zip holds: $listing"; exit 1; }
sed 's/$/\r/' "$source/README.md" | cmp - "$work/x/$name/README.txt"

# Only the system's DLLs: the C and C++ runtimes are linked in.
dlls=$("$objdump" -p "$work/x/$name/rzpatch.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | api-ms-win-*) ;;
    *) echo "rzpatch.exe needs $dll (all: $dlls)"; exit 1 ;;
  esac
done

for which in packaged built; do
  mkdir "$work/$which"
  cp "$source/examples/VBBS.BAS" "$work/$which/"
done
status=0
(cd "$work/packaged" && "$wine" "$work/x/$name/rzpatch.exe" >screen.txt </dev/null) || status=$?
[ "$status" -eq 0 ] || { echo "the packaged rzpatch.exe ended with $status"; exit 1; }
(cd "$work/built" && "$wine" "$build/patcher/rzpatch.exe" >screen.txt </dev/null)
grep -q 'Finished!' "$work/packaged/screen.txt" || { cat "$work/packaged/screen.txt"; exit 1; }
cmp "$work/packaged/screen.txt" "$work/built/screen.txt"
cmp "$work/packaged/VBBS.QV" "$work/built/VBBS.QV"
cmp "$work/packaged/VBBS.BAS" "$source/examples/VBBS.BAS"
echo "package ok: $name.zip"
