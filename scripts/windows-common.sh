# Sourced by scripts/windows and the scripts it runs: where the Windows
# build keeps its parts, and what they share.
#   build/windows/deps      Debian's source packages of libzip and libdeflate
#   build/windows/prefix    libzip, libdeflate and GoogleTest built for mingw
#   build/windows/vorn      the project, built for 32-bit Windows
#   build/windows/dist      the folder a Windows user unpacks, and its ZIP
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
root="${here}/build/windows"
deps="${root}/deps"
prefix="${root}/prefix"
toolchain="${here}/cmake/toolchains/i686-w64-mingw32.cmake"
jobs="$(nproc)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# Where the GCC runtime's DLLs lie.
gccdir="$(dirname "$(i686-w64-mingw32-g++-posix -print-libgcc-file-name)")"

# Runs a build step with its output kept in a log, shown only on failure.
quietly() {
  local log="${root}/step.log"
  if ! "$@" >"${log}" 2>&1; then cat "${log}"; echo "failed: $*"; exit 1; fi
}

# The project's version, as its build under build/windows/vorn has it.
built_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${root}/vorn/CMakeCache.txt"; }
