# Shared settings of ./run and ./check: the build cache and how many jobs a build may run.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/reelix-ccache}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
# Paths below the checkout are hashed relative to it, so every checkout shares one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
: "${REELIX_JOBS:=$(nproc)}"
export REELIX_JOBS

reelix_build() { # preset
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$REELIX_JOBS"
}
