#!/usr/bin/env bash
# package_checks.sh BIN-DIR WORK-DIR: packages built under Wine by the
# Windows DLLs (windows_packages.exe) and by vorn-pack.exe from BIN-DIR,
# checked with the Linux 7z, bsdtar and Python; among them the tool with
# names outside ASCII in an item, a tree and TMP, in code pages 1252, 1251
# and 932. WINEPREFIX names the Wine prefix to run in, which it may write
# to (TMP folders under drive_c). One line for each check; fails when one
# does. Run by scripts/windows-suite.
set -euo pipefail
bin="$1"
work="$2"
echo "== packages built by the Windows DLLs, read with the Linux readers"
rm -rf "${work}" && mkdir -p "${work}/in/tree/sub" "${work}/in/tree/empty"
printf 'alpha\n' > "${work}/in/tree/a.txt"
printf 'beta\n' > "${work}/in/tree/sub/b.txt"
printf 'loose\n' > "${work}/in/loose file.txt"
# A read-only file, and a time of an odd second, for the entries' attributes.
printf 'read only\n' > "${work}/in/tree/read-only.txt" && chmod 444 "${work}/in/tree/read-only.txt"
touch -d '2001-02-03 04:05:07 UTC' "${work}/in/tree/a.txt"
wine "${bin}/windows_packages.exe" "$(winepath -w "${work}/in")" "$(winepath -w "${work}/out")"

fail=0
expect() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }
out="${work}/out"
expect "plain.zip passes 7z t" "7z t '${out}/plain.zip' >/dev/null"
expect "plain.zip holds the tree with / separators and the empty directory" \
  "7z l -slt '${out}/plain.zip' | grep -qx 'Path = tree/sub/b.txt' && 7z l -slt '${out}/plain.zip' | grep -qx 'Path = tree/empty'"
# What Windows entries keep: MS-DOS attributes, "made by" MS-DOS, and the
# exact time in the extended-timestamp field.
cat > "${work}/entries.py" <<'PY'
import struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
def ut(info):
    extra = info.extra
    while len(extra) >= 4:
        kind, size = struct.unpack('<HH', extra[:4])
        if kind == 0x5455 and extra[4] & 1: return struct.unpack('<I', extra[5:9])[0]
        extra = extra[4 + size:]
expected = {'tree/a.txt': 0, 'tree/read-only.txt': 0x01, 'tree/sub/': 0x10, 'info.dat': 0}
for name, attributes in expected.items():
    info = z.getinfo(name)
    if info.create_system != 0 or info.external_attr != attributes:
        sys.exit('%s: made by %d, attributes %#x' % (name, info.create_system, info.external_attr))
if ut(z.getinfo('tree/a.txt')) != 981173107:
    sys.exit('tree/a.txt: extended time %r' % ut(z.getinfo('tree/a.txt')))
PY
expect "plain.zip's entries hold MS-DOS attributes (read-only, directory) and exact times" \
  "python3 '${work}/entries.py' '${out}/plain.zip'"
expect "plain.zip's info.dat has the exact lines" \
  "[ \"\$(bsdtar -xOf '${out}/plain.zip' info.dat | od -An -c | tr -s ' ')\" = \"\$(printf 'action0:install\r\ncommand0:setup.exe /quiet\r\nregistry-key:HKEY_LOCAL_MACHINE\\\\Software\\\\Vorn\r\n' | od -An -c | tr -s ' ')\" ]"
expect "secret.zip is AES-256 and opens with its password" \
  "7z l -slt -p'windows pw' '${out}/secret.zip' | grep -q 'AES-256' && 7z t -p'windows pw' '${out}/secret.zip' >/dev/null"
expect "secret.zip refuses a wrong password" "! 7z t -pwrong '${out}/secret.zip' >/dev/null 2>&1"
expect "secret.zip's info.dat is readable without it (the colon in its value kept)" \
  "[ \"\$(bsdtar -xOf '${out}/secret.zip' info.dat | od -An -tx1 | tr -d ' \n')\" = '6b65793a433a5c73657475702e6578650d0a' ]"
expect "refused.zip, mended after its refusal, holds the mended manifest" \
  "7z t '${out}/refused.zip' >/dev/null && [ \"\$(bsdtar -xOf '${out}/refused.zip' info.dat | od -An -c | tr -s ' ')\" = \"\$(printf 'title:x\r\n' | od -An -c | tr -s ' ')\" ]"
expect "empty.zip is the 22-byte empty archive" "[ \"\$(stat -c %s '${out}/empty.zip')\" = 22 ] && 7z t '${out}/empty.zip' >/dev/null"
expect "replaced.zip replaced the old file" "7z t '${out}/replaced.zip' >/dev/null"
expect "manifest-only.zip holds info.dat" "bsdtar -tf '${out}/manifest-only.zip' | grep -qx info.dat"

echo "== vorn-pack.exe under Wine"
(cd "${work}/in" && VORN_PW='tool pw' wine "${bin}/vorn-pack.exe" --quiet --password-env VORN_PW \
   --command 'run.exe' go --set 'k=v' tool.zip tree)
expect "vorn-pack.exe wrote an AES package with a manifest" \
  "7z t -p'tool pw' '${work}/in/tool.zip' >/dev/null && [ \"\$(bsdtar -xOf '${work}/in/tool.zip' info.dat | tr -d '\r')\" = \"\$(printf 'action0:go\ncommand0:run.exe\nk:v')\" ]"
set +e
(cd "${work}/in" && wine "${bin}/vorn-pack.exe" tool.zip missing.txt 2>"${work}/err.txt"); status=$?
set -e
expect "vorn-pack.exe fails on a missing item with status 1 and one line" \
  "[ ${status} = 1 ] && grep -q \"vorn-pack: tool.zip: cannot read 'missing.txt'\" '${work}/err.txt' && [ \$(wc -l < '${work}/err.txt') = 1 ]"
expect "the failed run kept the previous package" "7z t -p'tool pw' '${work}/in/tool.zip' >/dev/null"
expect "no working file was left" "! ls '${work}/in' | grep -q '\\.vorn-.*\\.part'"
# Ctrl-C once the package is well on in its working file: the stop handler
# removes the working file, which every handle shares for deletion. Wine
# gives a console only to a program on a terminal: script(1) makes one.
head -c 60000000 /dev/urandom | base64 > "${work}/in/ctrl-c.txt"
set +e
(cd "${work}/in" && script -qec "wine '${bin}/console_stop.exe' . stopped.zip.vorn- 1048576 \
   '$(winepath -w "${bin}/vorn-pack.exe") --quiet --threads 1 -9 --set k=v stopped.zip ctrl-c.txt'" \
   /dev/null >"${work}/ctrl-c.out" 2>&1 </dev/null); status=$?
set -e
expect "Ctrl-C mid-write stops vorn-pack.exe with 130 and leaves nothing beside the package" \
  "[ ${status} = 130 ] && grep -q 'stopped by Ctrl-C' '${work}/ctrl-c.out' && ! ls '${work}/in' | grep -q stopped.zip"
rm -f "${work}/in/ctrl-c.txt"
(cd "${work}/in" && wine "${bin}/vorn-pack.exe" options.zip tree --exclude 'b.*' -0 --test --mtime 2020-01-01 -q)
expect "vorn-pack.exe reads options after the operands and leaves out what --exclude matches" \
  "bsdtar -tf '${work}/in/options.zip' | grep -qx tree/a.txt && ! bsdtar -tf '${work}/in/options.zip' | grep -q b.txt"
# (tree/a.txt keeps its 2001 time, set above: only later times are clamped.)
expect "vorn-pack.exe stores at -0, tested, with every later time clamped to --mtime (in UTC)" \
  "7z t '${work}/in/options.zip' >/dev/null && 7z l -slt '${work}/in/options.zip' | grep -q '^Method = Store' && ! 7z l -slt '${work}/in/options.zip' | grep -q '^Method = Deflate' && [ \"\$(7z l -slt '${work}/in/options.zip' | grep '^Modified = ' | sort -u | tail -1)\" = 'Modified = 2020-01-01 00:00:00' ]"

echo "== names outside ASCII: items, trees and TMP, in code pages 1252, 1251 and 932"
# Each row: locale, a name the code page has, a temporary folder named
# outside ASCII. The tool packs a file and a tree under the name, and a
# manifest through TMP set inside the Windows process (Wine takes TMP from
# its registry, not from the Unix environment).
while IFS='|' read -r locale name tmpname; do
  dir="${work}/names-${locale%%.*}"
  rm -rf "${dir}" && mkdir -p "${dir}/tr" "${dir}/tree" "${WINEPREFIX}/drive_c/${tmpname}"
  printf 'file\n' > "${dir}/${name}.txt"
  printf 'in a tree\n' > "${dir}/tr/${name}.txt"
  printf 'x\n' > "${dir}/tree/x.txt"
  tool="$(winepath -w "${bin}/vorn-pack.exe")"
  (cd "${dir}" && LC_ALL="${locale}" wine "${bin}/vorn-pack.exe" --quiet a1.zip "${name}.txt" &&
     LC_ALL="${locale}" wine "${bin}/vorn-pack.exe" --quiet a2.zip tr &&
     LC_ALL="${locale}" wine cmd /c "set TMP=C:\\${tmpname}&& ${tool} --set k=v out2.zip tree") \
    </dev/null >"${work}/names.out" 2>&1 || cat "${work}/names.out"
  expect "${locale}: a1.zip lists ${name}.txt in 7z" \
    "7z l -slt '${dir}/a1.zip' | grep -qx 'Path = ${name}.txt' && 7z t '${dir}/a1.zip' >/dev/null"
  expect "${locale}: a2.zip lists tr/${name}.txt in bsdtar" \
    "[ \"\$(bsdtar -tf '${dir}/a2.zip')\" = \"\$(printf 'tr/\ntr/${name}.txt')\" ]"
  # A name no code page has (U+1F389) fails the package, and the message,
  # redirected to a file, names it escaped rather than as '??'.
  mkdir -p "${dir}/emo" && printf 'x\n' > "${dir}/emo/$(printf '\xf0\x9f\x8e\x89') party.txt"
  status=0
  (cd "${dir}" && LC_ALL="${locale}" wine "${bin}/vorn-pack.exe" emo.zip emo) </dev/null >/dev/null 2>"${work}/emo.err" ||
    status=$?
  echo "status ${status}" >> "${work}/emo.err"
  expect "${locale}: a name outside the code page fails, named as 'emo\\\\u{1F389} party.txt'" \
    "grep -qF 'emo\\\\u{1F389} party.txt' '${work}/emo.err' && grep -qx 'status 1' '${work}/emo.err' && [ ! -e '${dir}/emo.zip' ] || { cat '${work}/emo.err'; false; }"
  expect "${locale}: out2.zip got its manifest through TMP=C:\\${tmpname}, which is empty again" \
    "[ \"\$(bsdtar -xOf '${dir}/out2.zip' info.dat)\" = \"\$(printf 'k:v\r')\" ] && [ -z \"\$(ls -A '${WINEPREFIX}/drive_c/${tmpname}')\" ]"
done <<'ROWS'
C.UTF-8|café|José-temp
ru_RU.UTF-8|Привет|Временные
ja_JP.UTF-8|表ソ能|一時-temp
ROWS

if [ "${fail}" != 0 ]; then echo "Windows checks failed"; exit 1; fi
