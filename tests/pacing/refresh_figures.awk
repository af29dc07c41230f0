# The three pacing figures from a kit's refresh log (BRAKKA_REFRESH_LOG: a line a refresh, "MS
# SHOWN NEXT"): over `seconds` (10) of the log from `settle` (0.5) s after its first line, the
# game's frames a second, the shortest and longest gap between frames in refreshes, the most
# frames shown on one refresh, and the shortest gap in ms. Prints them on one line.
# awk -v settle=0.5 -v seconds=10 -f refresh_figures.awk LOG
BEGIN {
    if (settle == "") settle = 0.5
    if (seconds == "") seconds = 10
    shortest = 1e9; longest = 0; most = 0; frames = 0; shortestMs = 1e9; last = -1
}
NR == 1 { from = $1 + settle * 1000; to = from + seconds * 1000 }
$1 >= from && $1 < to {
    ++line
    if ($2 > most) most = $2
    if ($3 == 1) {
        ++frames
        if (last >= 0) {
            if (line - last < shortest) shortest = line - last
            if (line - last > longest) longest = line - last
            if ($1 - lastMs < shortestMs) shortestMs = $1 - lastMs
        }
        last = line; lastMs = $1
    }
}
END {
    if (frames < 2) exit 1
    printf "%.2f %d %d %d %.1f\n", frames / seconds, shortest, longest, most, shortestMs
}
