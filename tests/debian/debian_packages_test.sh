#!/usr/bin/env bash
# scripts/package makes the three Debian packages, and they hold what a
# Debian system expects, read with dpkg-deb alone (nothing is installed):
# their control fields, Depends naming the package of every shared library
# their programs and libraries need, each file in one package and in the
# right one, gzipped manual pages, the copyright file and changelog of each,
# libvorn1's shlibs and ldconfig trigger, and a tool that runs from the
# unpacked tree. lintian reporting an error fails scripts/package itself.
#
#   debian_packages_test.sh SOURCE-DIR WORK-DIR VERSION
set -uo pipefail
source="$1" work="$2" version="$3"
rm -rf "${work}" && mkdir -p "${work}"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Who answers for the packages, as Debian's tools are told.
export DEBFULLNAME="A Packager" DEBEMAIL="packager@example.org"
if ! "${source}/scripts/package" "${work}/package" >"${work}/package.log" 2>&1; then
  cat "${work}/package.log"
  echo "scripts/package failed"
  exit 1
fi
grep -E '^[EWI]: ' "${work}/package.log" | sed 's/^/lintian: /'

arch="$(dpkg --print-architecture)"
triplet="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
packages=(libvorn1 libvorn-dev vorn-pack)
made="$(cd "${work}/package" && ls ./*.deb | sed 's|^\./||' | sort | paste -sd' ')"
expected="$(for p in "${packages[@]}"; do echo "${p}_${version}_${arch}.deb"; done | sort | paste -sd' ')"
[ "${made}" = "${expected}" ] || { echo "scripts/package made '${made}', not '${expected}'"; exit 1; }
deb() { echo "${work}/package/$1_${version}_${arch}.deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }

# --- control fields ---------------------------------------------------------
for package in "${packages[@]}"; do
  [ "$(field "${package}" Package)" = "${package}" ] || fail "${package}: Package is '$(field "${package}" Package)'"
  [ "$(field "${package}" Version)" = "${version}" ] || fail "${package}: Version is '$(field "${package}" Version)'"
  [ "$(field "${package}" Architecture)" = "${arch}" ] || fail "${package}: Architecture is '$(field "${package}" Architecture)'"
  [ "$(field "${package}" Maintainer)" = "A Packager <packager@example.org>" ] ||
    fail "${package}: Maintainer is '$(field "${package}" Maintainer)'"
  description="$(field "${package}" Description)"
  [ "$(wc -l <<<"${description}")" -ge 3 ] || fail "${package}: the description has no text below its synopsis"
done
[ "$(field libvorn1 Section)" = libs ] || fail "libvorn1: Section is '$(field libvorn1 Section)'"
[ "$(field libvorn-dev Section)" = libdevel ] || fail "libvorn-dev: Section is '$(field libvorn-dev Section)'"
[ "$(field vorn-pack Section)" = utils ] || fail "vorn-pack: Section is '$(field vorn-pack Section)'"

# depends PACKAGE NAME: whether PACKAGE's Depends names NAME (with any version).
depends() {
  local item
  while read -r item; do
    [ "${item%% *}" = "$2" ] && return 0
  done < <(field "$1" Depends | tr ',' '\n' | sed 's/^ *//')
  return 1
}
for package in libvorn-dev vorn-pack; do
  field "${package}" Depends | tr ',' '\n' | sed 's/^ *//' | grep -qxF "libvorn1 (= ${version})" ||
    fail "${package}: Depends does not name libvorn1 (= ${version}): '$(field "${package}" Depends)'"
done

# --- contents ---------------------------------------------------------------
for package in "${packages[@]}"; do
  mkdir -p "${work}/root/${package}" && dpkg-deb -x "$(deb "${package}")" "${work}/root/${package}"
  (cd "${work}/root/${package}" && find . ! -type d | sed 's|^\./||' | sort) >"${work}/${package}.files"
done
holds() { grep -qxF "$2" "${work}/$1.files"; }
lib="usr/lib/${triplet}"
contents=(
  "libvorn1 ${lib}/libvorn.so.1" "libvorn1 ${lib}/libquillet.so.1" "libvorn1 ${lib}/libdzip32.so.1"
  "libvorn1 usr/share/doc/libvorn1/copyright" "libvorn1 usr/share/doc/libvorn1/changelog.gz"
  "libvorn-dev usr/include/vorn/vorn.h" "libvorn-dev usr/include/vorn/version.h" "libvorn-dev usr/include/quillet/path.h"
  "libvorn-dev usr/include/dzip/dzip.h" "libvorn-dev usr/include/dzip/archive_command.h"
  "libvorn-dev ${lib}/libvorn.so" "libvorn-dev ${lib}/libquillet.so" "libvorn-dev ${lib}/libdzip32.so"
  "libvorn-dev ${lib}/cmake/vorn/vornConfig.cmake" "libvorn-dev ${lib}/cmake/vorn/vornConfigVersion.cmake"
  "libvorn-dev ${lib}/pkgconfig/vorn.pc" "libvorn-dev ${lib}/pkgconfig/quillet.pc" "libvorn-dev ${lib}/pkgconfig/dzip32.pc"
  "libvorn-dev usr/share/man/man3/vorn.3.gz"
  "libvorn-dev usr/share/doc/libvorn-dev/copyright" "libvorn-dev usr/share/doc/libvorn-dev/changelog.gz"
  "vorn-pack usr/bin/vorn-pack" "vorn-pack usr/share/man/man1/vorn-pack.1.gz"
  "vorn-pack usr/share/bash-completion/completions/vorn-pack"
  "vorn-pack usr/share/doc/vorn-pack/copyright" "vorn-pack usr/share/doc/vorn-pack/changelog.gz"
)
for row in "${contents[@]}"; do
  holds ${row} || fail "${row% *} does not hold ${row#* }"
done
# The libraries themselves, each named for its SONAME.
for name in vorn quillet dzip32; do
  grep -qE "^${lib}/lib${name}\.so\.1\.[0-9]+\.[0-9]+$" "${work}/libvorn1.files" || fail "libvorn1 holds no lib${name}.so.1.N.N"
done
# Each file in one package, all under /usr; no manual page left
# uncompressed, no license file outside the copyright files.
dupes="$(cat "${work}/"*.files | sort | uniq -d)"
[ -z "${dupes}" ] || fail "files in two packages: ${dupes}"
outside="$(cat "${work}/"*.files | grep -v '^usr/')"
[ -z "${outside}" ] || fail "files outside /usr: ${outside}"
plain="$(cat "${work}/"*.files | grep '^usr/share/man/' | grep -v '\.gz$')"
[ -z "${plain}" ] || fail "manual pages not gzipped: ${plain}"
licenses="$(cat "${work}/"*.files | grep -iE 'LICENSE|COPYING')"
[ -z "${licenses}" ] || fail "license files beside the copyright files: ${licenses}"
! grep -qE "^${lib}/lib[a-z0-9]+\.so$" "${work}/libvorn1.files" || fail "libvorn1 holds a development link (lib*.so)"

# The manual pages are the checkout's, compressed with gzip -9 (the header's
# flags and time 0: no name or time stored, so they are the same bytes each
# time; its extra flags 2: the strongest level).
for row in "vorn-pack usr/share/man/man1/vorn-pack.1.gz man/vorn-pack.1" "libvorn-dev usr/share/man/man3/vorn.3.gz man/vorn.3"; do
  read -r package page original <<<"${row}"
  file="${work}/root/${package}/${page}"
  gzip -dc "${file}" | cmp -s - "${source}/${original}" || fail "${page} is not ${original} gzipped"
  [ "$(od -An -tx1 -j3 -N6 "${file}" | tr -d ' ')" = "000000000002" ] ||
    fail "${page} holds a name or a time, or is not compressed with -9"
done

# --- copyright, changelog ---------------------------------------------------
holder="$(head -1 "${source}/LICENSE" | sed -n 's/^Copyright //p')"
[ -n "${holder}" ] || fail "LICENSE does not begin with its copyright line"
for package in "${packages[@]}"; do
  copyright="${work}/root/${package}/usr/share/doc/${package}/copyright"
  [ "$(head -1 "${copyright}")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "${package}: the copyright file is not in the machine-readable format"
  grep -qxF "Copyright: ${holder}" "${copyright}" || fail "${package}: the copyright file does not say 'Copyright: ${holder}'"
  grep -qxF "License: Apache-2.0" "${copyright}" || fail "${package}: the copyright file names no Apache-2.0 license"
  grep -qF '/usr/share/common-licenses/Apache-2.0' "${copyright}" || fail "${package}: the copyright file does not point to common-licenses"
  changelog="${work}/root/${package}/usr/share/doc/${package}/changelog.gz"
  [[ "$(gzip -dc "${changelog}" | head -1)" == "vorn (${version}) "* ]] || fail "${package}: the changelog is not of vorn ${version}"
done

# --- maintainer files -------------------------------------------------------
control="${work}/control-libvorn1"
dpkg-deb -e "$(deb libvorn1)" "${control}"
for name in vorn quillet dzip32; do
  grep -qxF "lib${name} 1 libvorn1 (>= ${version})" "${control}/shlibs" || fail "libvorn1: shlibs lacks lib${name}"
done
grep -qx 'activate-noawait ldconfig' "${control}/triggers" || fail "libvorn1: no ldconfig trigger"
for package in "${packages[@]}"; do
  dpkg-deb -e "$(deb "${package}")" "${work}/control-${package}"
  scripts="$(cd "${work}/control-${package}" && ls | grep -E '^(pre|post)(inst|rm)$')"
  [ -z "${scripts}" ] || fail "${package} has maintainer scripts: ${scripts}"
done

# --- the binaries -----------------------------------------------------------
everything="${work}/root/all"
mkdir -p "${everything}"
for package in "${packages[@]}"; do dpkg-deb -x "$(deb "${package}")" "${everything}"; done
own=" $(cd "${everything}/${lib}" && ls lib*.so.1 | paste -sd' ') "
for package in libvorn1 vorn-pack; do
  while read -r file; do
    path="${work}/root/${package}/${file}"
    file -b "${path}" | grep -q 'ELF' || continue
    file -b "${path}" | grep -q ', stripped' || fail "${file} is not stripped"
    dynamic="$(readelf -d "${path}")"
    ! grep -qE 'R(UN)?PATH' <<<"${dynamic}" || fail "${file} carries a RUNPATH"
    # Every library it needs is its own or that of a package Depends names.
    for needed in $(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"${dynamic}"); do
      [[ "${own}" == *" ${needed} "* ]] && continue
      # The package that holds it in this architecture's library folder
      # (/lib or /usr/lib, whichever dpkg has it under).
      owner="$(dpkg -S "*/${triplet}/${needed}" 2>/dev/null | head -1 | cut -d: -f1)"
      [ -n "${owner}" ] || { fail "${file} needs ${needed}, which no installed package holds"; continue; }
      depends "${package}" "${owner}" || fail "${package}: ${file} needs ${needed} (${owner}), which Depends does not name"
    done
  done <"${work}/${package}.files"
done
ran="$(LD_LIBRARY_PATH="${everything}/${lib}" "${everything}/usr/bin/vorn-pack" --version 2>&1)"
[ "${ran}" = "vorn-pack ${version}" ] || fail "the unpacked vorn-pack --version says '${ran}'"

if [ "${failures}" -gt 0 ]; then
  echo "${failures} check(s) failed"
  exit 1
fi
echo "the packages $(paste -sd' ' <<<"${expected}") hold what they should"
