#!/usr/bin/env bash
# Makes the pro brain's learned pattern values (src/alphabeta/pattern_values.h) and its learned move
# ordering (src/alphabeta/order_values.h) again.
#
#   scripts/learn-patterns.sh records [L2]                          (default 3e-4)
#
# fits the games kept in bench/learn/match-games.txt: the tables the brain plays. The fits are
# deterministic, so the same file gives the same tables on every machine; about five minutes.
#
#   scripts/learn-patterns.sh [SEED] [GAMES_PER_SEED] [NODES] [L2]    (defaults 1 700 20000 3e-4)
#
# starts from nothing: self-play games of the brain without learned values, at a fixed node count from
# random openings (two processes, seeds SEED and SEED + 1), then the fit of their results. The same seed
# gives the same games and the same table on every machine; a run of the defaults takes about half an hour
# on two cores. The games are kept in build/learn/.
#
# Either way the headers are written in place, to be built and played against the brain before it. The
# ordering is fitted with its own penalty, ORDER_L2 in the environment (default 1e-5).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# Both ways fit with the bench, built first.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target kelmo-pro-bench >/dev/null
order_l2="${ORDER_L2:-1e-5}"
if [ "${1:-}" = records ]; then
    ./build/kelmo-pro-bench --l2 "${2:-3e-4}" --out src/alphabeta/pattern_values.h \
        --fit-patterns bench/learn/match-games.txt
    exec ./build/kelmo-pro-bench --l2 "$order_l2" --out src/alphabeta/order_values.h \
        --fit-order bench/learn/match-games.txt
fi
seed="${1:-1}"
games="${2:-700}"
nodes="${3:-20000}"
l2="${4:-3e-4}"

mkdir -p build/learn
# The games come from the shape evaluation alone, whatever table the build holds now.
printf 'learned.patterns 0\n' > build/learn/shapes-only.txt
./build/kelmo-pro-bench --generate-games "$games" --seed "$seed" --nodes "$nodes" \
    --params build/learn/shapes-only.txt > "build/learn/games-$seed.txt" &
first=$!
./build/kelmo-pro-bench --generate-games "$games" --seed "$((seed + 1))" --nodes "$nodes" \
    --params build/learn/shapes-only.txt > "build/learn/games-$((seed + 1)).txt"
wait "$first"
./build/kelmo-pro-bench --l2 "$l2" --out src/alphabeta/pattern_values.h \
    --fit-patterns "build/learn/games-$seed.txt" "build/learn/games-$((seed + 1)).txt"
./build/kelmo-pro-bench --l2 "$order_l2" --out src/alphabeta/order_values.h \
    --fit-order "build/learn/games-$seed.txt" "build/learn/games-$((seed + 1)).txt"
