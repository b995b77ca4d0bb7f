# Shared by the scripts in this folder. Sourcing it changes to the top of the checkout.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# need PACKAGE...: installs those Debian packages that are missing.
need() {
    local package missing=() sudo=()
    for package in "$@"; do
        [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == *"ok installed" ]] ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    echo "Installing ${missing[*]}"
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

need_toolchain() {
    need g++ cmake ninja-build googletest libbenchmark-dev python3
}

# build PRESET [TARGET...]
build() {
    local preset=$1
    shift
    cmake --preset "$preset" --log-level=WARNING >/dev/null
    cmake --build --preset "$preset" ${1:+--target "$@"}
}

# Starting Wine takes seconds, so one server stays up until the script ends. Wine's own errors
# stay on, so that a launch that fails says why. Its processes run with the address space laid
# out the same each time, as cmake/mingw-w64.cmake explains.
start_wine() {
    export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all,err+all WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    wineserver --kill 2>/dev/null && wineserver --wait
    wineserver --persistent
    trap 'wineserver --kill' EXIT
    setarch --addr-no-randomize wine wineboot --init >/dev/null 2>&1
}

our_sources() {
    git ls-files --cached --others --exclude-standard '*.cpp' '*.h'
}
