# Sourced by the bench scripts: finds the project generators (gen_project.py, gen_hugo.py).
#
# Where they are, first found: the option --generators DIR (anywhere among the arguments), the
# environment variable TW_BENCH_GENERATORS, then the shared bench folder beside the checkout
# (../shared/bench). Sets $gen, and $bench_args to the arguments without the option.
#   source "$here/bench/generators.sh"; find_generators "$@"; set -- "${bench_args[@]}"
find_generators() {
    local from_option="" checkout
    checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    bench_args=()
    while [ $# -gt 0 ]; do
        case $1 in
            --generators) [ $# -ge 2 ] || { echo "--generators needs a folder" >&2; exit 2; }
                          from_option=$2; shift 2 ;;
            --generators=*) from_option=${1#--generators=}; shift ;;
            *) bench_args+=("$1"); shift ;;
        esac
    done
    local candidates=()
    if [ -n "$from_option" ]; then candidates=("$from_option")
    elif [ -n "${TW_BENCH_GENERATORS:-}" ]; then candidates=("$TW_BENCH_GENERATORS")
    else candidates=("$checkout/../shared/bench"); fi
    gen=""
    for c in "${candidates[@]}"; do
        if [ -f "$c/gen_project.py" ]; then gen=$(cd "$c" && pwd); return 0; fi
    done
    {
        echo "The bench generators (gen_project.py, gen_hugo.py) were not found in: ${candidates[*]}"
        echo "Give their folder with --generators DIR or TW_BENCH_GENERATORS=DIR."
    } >&2
    exit 1
}
