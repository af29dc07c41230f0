# The pacing figures and verdict from a kit's refresh log (BRAKKA_REFRESH_LOG: a line a refresh,
# "MS SHOWN NEXT"), the shell's one copy of the rule: over `seconds` (10) of the log from `settle`
# (0.5) s after its first line, the game's frames a second, the shortest and longest gap between
# frames in refreshes, the most frames shown on one refresh, the shortest and longest gap in ms,
# then the verdict on a display of `hz` (0: the frames a second alone): "ok", or what of the rule
# the figures break. The rule: 60 frames a second within 1% from 60 Hz up and one a refresh
# below; never two frames on one refresh; the gaps all alike on a whole multiple of 60 Hz where
# `even` is 1, and within one refresh of each other elsewhere.
# awk -v settle=S -v seconds=N -v hz=HZ -v even=1 -f refresh_figures.awk LOG
# Given figures from elsewhere (the page's), it prints the verdict alone:
# awk -v fps=F -v shortest=A -v longest=B -v most=M -v hz=HZ -v even=1 -f refresh_figures.awk
function verdict(fps, shortest, longest, most,    below60, want, n, whole) {
    below60 = hz > 0 && hz < 59.5
    want = below60 ? hz : 60
    n = below60 ? 1 : int(hz / 60 + 0.5)
    whole = below60 || (n >= 1 && (hz / (60 * n) - 1) ^ 2 < 0.002 ^ 2)
    if (most > 1) return most " frames on one refresh"
    if (fps < want * 0.99 || fps > want * 1.01)
        return sprintf("%.2f frames a second, want %.2f within 1%%", fps, want)
    if (hz <= 0) return "ok"
    if ((below60 || (whole && even == 1)) && (shortest != n || longest != n))
        return "gaps of " shortest "-" longest " refreshes, want " n " each"
    if (longest - shortest > 1) return "gaps of " shortest "-" longest " refreshes, more than one apart"
    return "ok"
}
BEGIN {
    if (hz == "") hz = 0
    if (fps != "") {
        print verdict(fps, shortest, longest, most == "" ? 1 : most)
        exit 0
    }
    if (settle == "") settle = 0.5
    if (seconds == "") seconds = 10
    shortest = 1e9; longest = 0; most = 0; frames = 0; shortestMs = 1e9; longestMs = 0; last = -1
}
NR == 1 { from = $1 + settle * 1000; to = from + seconds * 1000 }
$1 >= from && $1 < to {
    ++line
    if ($2 > most) most = $2
    if ($2 >= 1) {
        frames += $2
        if (last >= 0) {
            if (line - last < shortest) shortest = line - last
            if (line - last > longest) longest = line - last
            if ($1 - lastMs < shortestMs) shortestMs = $1 - lastMs
            if ($1 - lastMs > longestMs) longestMs = $1 - lastMs
        }
        last = line; lastMs = $1
    }
}
END {
    if (fps != "") exit 0
    if (frames < 2) exit 1
    printf "%.2f %d %d %d %.1f %.1f %s\n", frames / seconds, shortest, longest, most, shortestMs,
        longestMs, verdict(frames / seconds, shortest, longest, most)
}
