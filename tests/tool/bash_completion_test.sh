#!/usr/bin/env bash
# vorn-pack's bash completion as installed: bash-completion finds it where
# it lies (share/bash-completion/completions/vorn-pack under the prefix,
# named in XDG_DATA_DIRS), sourced alone it completes every option that
# --help lists, and each option's value is completed for what it is.
#
#   bash_completion_test.sh BUILD-DIR WORK-DIR [BASH-COMPLETION-SCRIPT]
set -uo pipefail
build="$1" work="$2" loader_script="${3:-}"
rm -rf "${work}" && mkdir -p "${work}"
prefix="${work}/prefix"
cmake --install "${build}" --prefix "${prefix}" >/dev/null || { echo "the install into ${prefix} failed"; exit 1; }
completion="${prefix}/share/bash-completion/completions/vorn-pack"
tool="${prefix}/bin/vorn-pack"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

[ -f "${completion}" ] || { echo "no completion at ${completion}"; exit 1; }

# bash-completion loads it on first use from the prefix's share/ named in
# XDG_DATA_DIRS (as it does from /usr/share and /usr/local/share).
if [ -n "${loader_script}" ]; then
  found="$(XDG_DATA_DIRS="${prefix}/share" bash --norc --noprofile -c \
    "source '${loader_script}' && __load_completion vorn-pack && complete -p vorn-pack" 2>&1)"
  [ "${found}" = "complete -F _vorn_pack vorn-pack" ] || fail "bash-completion does not load it: ${found}"
fi

# The fixture the file and folder cases complete against.
mkdir -p "${work}/tree/sub dir" "${work}/tree/subtree"
touch "${work}/tree/setup.txt" "${work}/tree/sums.txt" "${work}/tree/--odd"
cd "${work}/tree" || exit 1
export VORN_TEST_PASSWORD=x VORN_TEST_OTHER=y

source "${completion}"
registered="$(complete -p vorn-pack)"
[ "${registered}" = "complete -F _vorn_pack vorn-pack" ] || fail "complete -p vorn-pack: ${registered}"

# complete_line LINE: COMPREPLY for the last word of LINE, split into words
# as readline splits them ("--name=value" into "--name", "=", "value"); a
# LINE that ends in a space completes an empty word.
complete_line() {
  local line="$1" word
  COMP_WORDS=()
  for word in ${line}; do
    if [[ "${word}" == --*=* ]]; then
      COMP_WORDS+=("${word%%=*}" "=")
      [ -n "${word#*=}" ] && COMP_WORDS+=("${word#*=}")
    else
      COMP_WORDS+=("${word}")
    fi
  done
  if [[ "${line}" == *" " ]]; then COMP_WORDS+=(""); fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${line}" COMP_POINT=${#line}
  COMPREPLY=()
  _vorn_pack vorn-pack "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' '
}

# Each case: the line, then what completing its last word offers (sorted).
cases=(
  "vorn-pack --pa|--password-env --password-file"
  "vorn-pack --le|--level"
  "vorn-pack --ex|--exclude --exclude-from"
  "vorn-pack -|$(printf '%s\n' $(_vorn_pack_options) | LC_ALL=C sort | paste -sd' ')"
  "vorn-pack --level |0 1 2 3 4 5 6 7 8 9"
  "vorn-pack --level=|0 1 2 3 4 5 6 7 8 9"
  "vorn-pack --level=7 se|setup.txt"
  "vorn-pack -C |sub dir subtree"
  "vorn-pack --directory=su|sub dir subtree"
  "vorn-pack -qC su|sub dir subtree"
  "vorn-pack -Csub su|sub dir subtree sums.txt"
  "vorn-pack --files-from s|setup.txt sub dir subtree sums.txt"
  "vorn-pack --password-file -|- --odd"
  "vorn-pack -X se|setup.txt"
  "vorn-pack --exclude-from=se|setup.txt"
  "vorn-pack --password-env VORN_TEST_|VORN_TEST_OTHER VORN_TEST_PASSWORD"
  "vorn-pack --exclude se|"
  "vorn-pack -x se|"
  "vorn-pack --registry-key se|"
  "vorn-pack --command se|"
  "vorn-pack --command setup.exe in|"
  "vorn-pack --command setup.exe install se|setup.txt"
  "vorn-pack --threads 4 out.zip se|setup.txt"
  "vorn-pack out.zip se|setup.txt"
  "vorn-pack out.zip -- --|--odd"
  "vorn-pack out.zip -- -|--odd"
  "vorn-pack --test -- se|setup.txt"
)
for case in "${cases[@]}"; do
  line="${case%%|*}" expected="${case#*|}"
  got="$(complete_line "${line}")"
  [ "${got}" = "${expected}" ] || fail "'${line}' completes to '${got}', not '${expected}'"
done

# Every option --help lists is offered, long and short.
offered=" $(_vorn_pack_options) "
help="$("${tool}" --help)" || fail "${tool} --help failed"
# An option's line begins with its names ("  -C, --directory DIR ...",
# "  -0 ... -9, --level N ..."): the words up to the first that is neither
# a name nor "...".
listed="$(grep -E '^ +-' <<<"${help}" | while read -r -a words; do
  for word in "${words[@]}"; do
    word="${word%,}"
    case "${word}" in
      ...) ;;
      -?*) echo "${word}" ;;
      *) break ;;
    esac
  done
done | sort -u)"
[ -n "${listed}" ] || fail "no option found in --help"
for option in ${listed}; do
  [[ "${offered}" == *" ${option} "* ]] || fail "--help lists ${option}, which the completion does not offer"
done

if [ "${failures}" -gt 0 ]; then
  echo "${failures} case(s) failed"
  exit 1
fi
echo "the completion offered what was asked in ${#cases[@]} cases and every option of --help"
