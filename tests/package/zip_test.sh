#!/usr/bin/env bash
# The Windows package as a user gets it: cpack makes rzpatch-<version>-win64.zip from the
# build, holding rzpatch.exe, which needs no DLL beyond Windows' own and carries its version
# information and manifest, README.TXT, the user's guide for Windows (UTF-16), and LICENSE.TXT,
# both with CR LF line ends. The exit codes README.TXT lists are those of the code and of the
# rzpatch.exe taken out of the zip, which patches the example board under wine as the built
# one does. Arguments: the build directory, the source directory, the version, wine, objdump.
set -euo pipefail
build=$1
source=$2
. "$source/tests/package/guide_codes.sh"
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
[ "$listing" = "./$name/LICENSE.TXT ./$name/README.TXT ./$name/rzpatch.exe " ] ||
  { echo "the zip holds: $listing"; exit 1; }
exe=$work/x/$name/rzpatch.exe
perl "$source/docs/render_guide.pl" text windows "$version" "$source/docs/USERS-GUIDE.md" crlf |
  cmp - "$work/x/$name/README.TXT"
sed 's/$/\r/' "$source/LICENSE" | cmp - "$work/x/$name/LICENSE.TXT"
# README.TXT is UTF-16 with its byte order mark, CR LF, so that Notepad and type in a Command
# Prompt of any code page show its glyphs; it reads as the guide's text.
[ "$(head -c 2 "$work/x/$name/README.TXT" | od -An -tx1 | tr -d ' ')" = fffe ] ||
  { echo "README.TXT does not begin with the UTF-16 byte order mark"; exit 1; }
iconv -f UTF-16 -t UTF-8 <"$work/x/$name/README.TXT" >"$work/readme-crlf.txt"
grep -q $'Patching VBBS.BAS\r$' "$work/readme-crlf.txt" ||
  { echo "README.TXT has no CR LF line of the screen"; exit 1; }
tr -d '\r' <"$work/readme-crlf.txt" >"$work/readme.txt"
# Words for a Windows user: the version, SmartScreen and unblocking a download; nothing of
# FIFOs, sockets or wine, and no "hidden" temporary (nothing hides it on Windows).
grep -q "^rzpatch $version for Windows" "$work/readme.txt" ||
  { echo "README.TXT does not carry the version $version"; exit 1; }
for word in SmartScreen Unblock; do
  grep -q "$word" "$work/readme.txt" || { echo "README.TXT says nothing of $word"; exit 1; }
done
if grep -Eiwn 'fifos?|sockets?|wine|hidden' "$work/readme.txt"; then
  echo "README.TXT speaks of what Windows has not"
  exit 1
fi
grep -qx '     ■ Patching VBBS.BAS' "$work/readme.txt" ||
  { echo "README.TXT lost the screen's glyphs"; exit 1; }

# Its version information (resource type 16) and manifest (24), as Explorer reads them.
"$objdump" -p "$exe" >"$work/headers.txt"
for type in 0x000010 0x000018; do
  grep -q "Entry: ID: $type," "$work/headers.txt" || { echo "no resource of type $type"; exit 1; }
done
"${objdump%objdump}objcopy" -O binary --only-section=.rsrc "$exe" "$work/rsrc.bin"
strings -el -n 3 "$work/rsrc.bin" >"$work/version.txt"
copyright=$(sed -n 's/^\(Copyright (c) .*\)$/\1/p' "$source/LICENSE")
description=$(sed -n '1s/^# rzpatch - //p' "$source/docs/USERS-GUIDE.md")
for pair in "ProductName=rzpatch" "ProductVersion=$version" "FileVersion=$version" \
  "FileDescription=$description" "LegalCopyright=$copyright" "OriginalFilename=rzpatch.exe"; do
  grep -A1 -x "${pair%%=*}" "$work/version.txt" | tail -1 | grep -qxF "${pair#*=}" ||
    { echo "version information: no $pair in"; cat "$work/version.txt"; exit 1; }
done
grep -q 'level="asInvoker"' "$work/rsrc.bin" || { echo "no manifest asking for no elevation"; exit 1; }

# The error numbers README.TXT lists are the Windows table's, the disk faults 19-31 as 150-162,
# and 162 for anything else.
errors=$(section_codes "$work/readme.txt" "ERRORS" | tr '\n' ' ')
exits=$(section_codes "$work/readme.txt" "EXIT STATUS" | tr '\n' ' ')
code_numbers=$( (table_numbers "$source/platform/windows/dos_errors.cpp"; seq 150 162) | sort -nu)
[ "$(expand_codes "$errors")" = "$code_numbers" ] ||
  { echo "README.TXT's ERRORS lists '$errors', the code has:" $code_numbers; exit 1; }

# Only the system's DLLs: the C and C++ runtimes are linked in. ntdll.dll is in every process.
dlls=$(<"$work/headers.txt" sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll | api-ms-win-*) ;;
    *) echo "rzpatch.exe needs $dll (all: $dlls)"; exit 1 ;;
  esac
done

for which in packaged built; do
  mkdir "$work/$which"
  cp "$source/examples/VBBS.BAS" "$work/$which/"
done
status=0
(cd "$work/packaged" && "$wine" "$exe" >screen.txt </dev/null) || status=$?
[ "$status" -eq 0 ] || { echo "the packaged rzpatch.exe ended with $status"; exit 1; }
(cd "$work/built" && "$wine" "$build/patcher/rzpatch.exe" >screen.txt </dev/null)
grep -q 'Finished!' "$work/packaged/screen.txt" || { cat "$work/packaged/screen.txt"; exit 1; }
cmp "$work/packaged/screen.txt" "$work/built/screen.txt"
cmp "$work/packaged/VBBS.QV" "$work/built/VBBS.QV"
cmp "$work/packaged/VBBS.BAS" "$source/examples/VBBS.BAS"

# A missing VBBS.BAS and a directory in VBBS.QV's way end as README.TXT says.
mkdir "$work/missing" "$work/in-the-way" "$work/in-the-way/VBBS.QV"
cp "$source/examples/VBBS.BAS" "$work/in-the-way/"
for case in packaged:0 missing:1 in-the-way:5; do
  status=0
  (cd "$work/${case%:*}" && "$wine" "$exe" >screen.txt </dev/null) || status=$?
  [ "$status" = "${case#*:}" ] || { echo "${case%:*}: exit $status"; exit 1; }
  in_codes "$status" "$exits" || { echo "exit $status is not in README.TXT ($exits)"; exit 1; }
done
in_codes 5 "$errors" || { echo "error 5 is not in README.TXT's ERRORS"; exit 1; }
echo "package ok: $name.zip"
