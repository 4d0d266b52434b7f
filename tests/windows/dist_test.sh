#!/usr/bin/env bash
# dist_test.sh ZIP WORK-DIR: checks the folder a Windows user unpacks, as a
# clean machine would see it. The ZIP is unpacked into WORK-DIR with a fresh
# Wine prefix, in which every DLL the folder bundles, and Wine's own zlib1
# (which Windows does not have), may load only from the folder
# (WINEDLLOVERRIDES=...=n): a DLL missing from bin\ then fails to load as it
# would on Windows. There vorn-pack.exe packs files; a C++ program built
# against vorn through the folder's CMake package, and the C program against
# dzip32 through it, through its pkg-config file and through an import
# library made from its .def, write packages that 7z tests.
set -euo pipefail
zip="$(realpath "$1")"
rm -rf "$2" && mkdir -p "$2"
work="$(realpath "$2")"
source="$(cd "$(dirname "$0")/../.." && pwd)"
toolchain="${source}/cmake/toolchains/i686-w64-mingw32.cmake"
unzip -q "${zip}" -d "${work}"
folder="$(echo "${work}"/vorn-*-win32)"
version="${folder##*/vorn-}"
version="${version%-win32}"

fail=0
expect() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }
quiet() {  # runs a step with its output kept, shown on failure
  if ! "$@" >"${work}/step.log" 2>&1; then cat "${work}/step.log"; echo "failed: $*"; return 1; fi
}

# --- what the folder holds ---------------------------------------------------
expect "bin/ holds the tool and the three DLLs, and no test program" \
  "[ -f '${folder}/bin/vorn-pack.exe' ] && [ -f '${folder}/bin/vorn.dll' ] && [ -f '${folder}/bin/quillet.dll' ] && [ -f '${folder}/bin/dzip32.dll' ] && ! ls '${folder}/bin' | grep -q _test"
expect "include/ holds the vorn, quillet and dzip headers" \
  "[ -f '${folder}/include/vorn/vorn.h' ] && [ -f '${folder}/include/quillet/path.h' ] && [ -f '${folder}/include/dzip/dzip.h' ]"
expect "lib/ holds the import libraries, dzip32.def, the CMake package and the .pc files" \
  "[ -f '${folder}/lib/vorn.dll.a' ] && [ -f '${folder}/lib/quillet.dll.a' ] && [ -f '${folder}/lib/dzip32.dll.a' ] && grep -qx 'EXPORTS' '${folder}/lib/dzip32.def' && [ -f '${folder}/lib/cmake/vorn/vornConfig.cmake' ] && [ -f '${folder}/lib/pkgconfig/dzip32.pc' ]"
expect "the CMake package and the .pc files name no path of the build" \
  "! grep -rqs -e '${source}' -e /build/ '${folder}/lib/cmake' '${folder}/lib/pkgconfig'"
expect "every DLL and program in bin/ is stripped" \
  "! i686-w64-mingw32-objdump -h '${folder}/bin/'* | grep -q '\.debug_'"
for file in "${folder}/bin/"*.dll; do
  dll="${file##*/}"
  case "${dll}" in vorn.dll | quillet.dll | dzip32.dll) continue ;; esac
  expect "share/doc/vorn/ holds the licence of the bundled ${dll}" \
    "grep -qi 'copyright' '${folder}/share/doc/vorn/${dll%.dll}-copyright.txt'"
done
expect "share/doc/vorn/ holds vorn's LICENSE" "grep -q 'Apache License' '${folder}/share/doc/vorn/LICENSE'"
expect "README-Windows.txt says what each caller needs" "grep -q 'lib /def:lib.dzip32.def' '${folder}/README-Windows.txt'"
# Every text has Windows line ends: a CR before each LF, and no CR elsewhere.
crlf_only() {
  local lf cr ends
  lf="$(tr -cd '\n' <"$1" | wc -c)" cr="$(tr -cd '\r' <"$1" | wc -c)" ends="$(grep -c $'\r$' "$1")"
  [ "${lf}" -gt 0 ] && [ "${cr}" = "${lf}" ] && [ "${ends}" = "${lf}" ] && [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ]
}
for file in "${folder}/README-Windows.txt" "${folder}/share/doc/vorn/"*; do
  expect "${file#"${folder}/"} has Windows line ends only" "crlf_only '${file}'"
done
# Where a bundled library's copyright file sends its reader to a licence
# text on a Debian system, the folder holds that text, as Debian has it.
crlf() { sed -e 's/$/\r/' "$@"; }
for copyright in "${folder}/share/doc/vorn/"*-copyright.txt; do
  for named in $(grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' "${copyright}" | sort -u); do
    text="$(readlink -f "${named}")"
    expect "${copyright##*/} names ${named}: share/doc/vorn/${text##*/}.txt holds it" \
      "crlf '${text}' | cmp -s - '${folder}/share/doc/vorn/${text##*/}.txt'"
  done
  if grep -qi 'GCC Runtime Library Exception' "${copyright}"; then
    expect "${copyright##*/} names the GCC Runtime Library Exception: share/doc/vorn holds its whole text" \
      "tr -d '\r' <'${folder}/share/doc/vorn/GCC-RUNTIME-LIBRARY-EXCEPTION.txt' >'${work}/exception.txt' && [ \"\$(head -3 '${work}/exception.txt')\" = \"\$(printf 'GCC RUNTIME LIBRARY EXCEPTION\n\nVersion 3.1, 31 March 2009')\" ] && grep -qx '1. Grant of Additional Permission.' '${work}/exception.txt' && [ \"\$(tail -1 '${work}/exception.txt')\" = 'requirements of the license of GCC.' ]"
  fi
done
# What README-Windows.txt says share\doc\vorn holds (each NAME.txt it
# names there) is there.
for named in $(tr -d '\r' <"${folder}/README-Windows.txt" | grep -o '[A-Za-z0-9.+-]*\.txt' | grep -v -e '^README-Windows\.txt$' -e '^NAME' | sort -u); do
  expect "share/doc/vorn/${named}, which README-Windows.txt names, is there" "[ -f '${folder}/share/doc/vorn/${named}' ]"
done
# The manual pages, as man shows them at 80 columns, as text.
for page in "${source}/man/"*.[0-9]; do
  base="${page##*/}"
  expect "share/doc/vorn/${base%.*}.txt is the manual ${base} as text" \
    "LC_ALL=C.UTF-8 MANWIDTH=80 man --nh --nj -E ascii -l '${page}' | crlf | cmp -s - '${folder}/share/doc/vorn/${base%.*}.txt'"
done
for file in vorn.dll quillet.dll dzip32.dll vorn-pack.exe; do
  expect "${file} carries a version resource (${version}, its name, the licence)" \
    "strings -el '${folder}/bin/${file}' | tr '\n' '|' | grep -q 'FileVersion|${version}|.*LegalCopyright|Licensed under the Apache License, Version 2.0|OriginalFilename|${file}|'"
done

# --- a clean Wine prefix, the folder's DLLs only ---------------------------------
export WINEDEBUG=-all
export WINEPREFIX="${work}/wineprefix"
overrides="mscoree,mshtml=;zlib1"
for file in "${folder}/bin/"*.dll; do
  name="${file##*/}"
  overrides="${overrides},${name%.dll}"
done
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's own services start with the environment of the first program, and
# so stay with Wine's own DLLs: one wineserver, kept until the end.
mkdir -p "${WINEPREFIX}"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1 || true
# Windows has no zlib1.dll in System32, where Wine's prefix has its own:
# that one goes, so that the search goes on to the program's folder and PATH
# as on Windows. Only the programs under test run with the overrides: Wine's
# own need its zlib1, so Windows paths are written here as Wine maps / (Z:).
windows_path() { local path="${1//\//\\}"; echo "Z:${path}"; }
rm -f "${WINEPREFIX}/drive_c/windows/system32/zlib1.dll" "${WINEPREFIX}/drive_c/windows/syswow64/zlib1.dll"
strict_wine() { WINEDLLOVERRIDES="${overrides}=n" wine "$@"; }
# Programs built here find the DLLs through PATH, as a user's would.
WINEPATH="$(windows_path "${folder}/bin")"
export WINEPATH

mkdir -p "${work}/in/tree"
printf 'alpha\n' >"${work}/in/tree/a.txt"
printf 'beta\n' >"${work}/in/b.txt"
status=0
(cd "${work}/in" && strict_wine "${folder}/bin/vorn-pack.exe" --quiet --set k=v tool.zip tree b.txt) >"${work}/tool.log" 2>&1 ||
  status=$?
expect "vorn-pack.exe from the folder runs and writes a package with a manifest" \
  "[ ${status} = 0 ] && 7z t '${work}/in/tool.zip' >/dev/null && [ \"\$(bsdtar -xOf '${work}/in/tool.zip' info.dat)\" = \"\$(printf 'k:v\r')\" ] || { cat '${work}/tool.log'; false; }"
# The help's last line names the manual's place in the folder.
strict_wine "${folder}/bin/vorn-pack.exe" --help >"${work}/help.txt" 2>&1 || true
manual="$(tail -1 "${work}/help.txt" | tr -d '\r' | sed -n "s/.*See \\(.*\\) in vorn's folder\\.\$/\\1/p" | tr '\\' /)"
expect "vorn-pack.exe --help names the manual in the folder (${manual:-none}), which is there" \
  "[ -n '${manual}' ] && grep -q '^VORN-PACK(1)' '${folder}/${manual}'"

# The consumer project of the install test, built against the folder: a
# package through vorn::vorn (C++), the writer through vorn::dzip32 (C). It
# finds the folder with the words of README-Windows.txt, its find_package()
# line and its -DCMAKE_PREFIX_PATH (C:/vorn there, where the folder lies
# here), with the project's toolchain file and with a typical one, which
# keeps packages to its root as CMake's own example of a toolchain does.
readme="$(tr -d '\r' <"${folder}/README-Windows.txt")"
find_line="$(grep -m1 '^ *find_package(vorn ' <<<"${readme}" | sed 's/^ *//')"
prefix_word="$(grep -o -m1 -- '-DCMAKE_PREFIX_PATH=C:/vorn\b' <<<"${readme}" || true)"
mkdir -p "${work}/words/tests/install"
cp -r "${source}/tests/install/consumer" "${work}/words/tests/install/"
ln -s "${source}/tests/c_interface" "${work}/words/tests/c_interface"
# Its first find_package() only: the later ones ask what COMPONENTS and
# version ranges answer, through the vorn_DIR the first one found.
sed -i "0,/^find_package(vorn /s|^find_package(vorn .*|${find_line}|" "${work}/words/tests/install/consumer/CMakeLists.txt"
cat >"${work}/typical-toolchain.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
for each in project:"${toolchain}" typical:"${work}/typical-toolchain.cmake"; do
  built=0
  [ -n "${find_line}" ] && [ -n "${prefix_word}" ] &&
    quiet cmake -S "${work}/words/tests/install/consumer" -B "${work}/consumer-${each%%:*}" \
      -DCMAKE_TOOLCHAIN_FILE="${each#*:}" "${prefix_word/C:\/vorn/${folder}}" -DCMAKE_BUILD_TYPE=Release &&
    quiet cmake --build "${work}/consumer-${each%%:*}" && built=1
  expect "a C++ program and a C program build against the folder's CMake package, found with the ${each%%:*} toolchain by README-Windows.txt's '${find_line}' and '${prefix_word}'" \
    "[ ${built} = 1 ] && grep -qx 'vorn_DIR:PATH=${folder}/lib/cmake/vorn' '${work}/consumer-${each%%:*}/CMakeCache.txt'"
done
mv "${work}/consumer-project" "${work}/consumer"
input="$(windows_path "${work}/in/b.txt")"
output="$(windows_path "${work}/cpp.zip")"
expect "the C++ program writes its package through vorn.dll" \
  "strict_wine '${work}/consumer/consumer.exe' '${output}' '${input}' >/dev/null 2>&1 && 7z t '${work}/cpp.zip' >/dev/null"
c_program_writes() {  # c_program_writes PROGRAM FOLDER-NAME
  mkdir -p "${work}/$2"
  local dir
  dir="$(windows_path "${work}/$2")"
  strict_wine "$1" "${dir}" 'from C' >/dev/null 2>&1 && 7z t '-pfrom C' "${work}/$2/from-c.zip" >/dev/null
}
expect "the C program writes its package through dzip32.dll" "c_program_writes '${work}/consumer/dzip_consumer.exe' c-cmake"

# The same C program through the .pc file, and through an import library
# made from dzip32.def alone (as MSVC's lib /def would make one).
dzip_flags="$(PKG_CONFIG_LIBDIR="${folder}/lib/pkgconfig" PKG_CONFIG_PATH="" pkg-config --cflags --libs dzip32)"
expect "the C program builds through dzip32.pc and runs" \
  "quiet i686-w64-mingw32-gcc-posix -std=c99 '${source}/tests/c_interface/dzip_from_c.c' ${dzip_flags} -o '${work}/pc.exe' && c_program_writes '${work}/pc.exe' c-pc"
expect "the C program links against an import library made from dzip32.def and runs" \
  "quiet i686-w64-mingw32-dlltool -d '${folder}/lib/dzip32.def' -D dzip32.dll -l '${work}/dzip32.lib' && quiet i686-w64-mingw32-gcc-posix -std=c99 -I'${folder}/include' '${source}/tests/c_interface/dzip_from_c.c' '${work}/dzip32.lib' -o '${work}/def.exe' && c_program_writes '${work}/def.exe' c-def"

if [ "${fail}" != 0 ]; then echo "the Windows folder failed its checks"; exit 1; fi
echo "the Windows folder passed its checks"
