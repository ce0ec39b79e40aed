# Draws the mixing, voices and round-trip results of bench/results/*.csv as PNG
# files beside them. Run from bench/results: gnuplot ../plots.gnuplot
set datafile separator ","
set datafile missing "n/a"
set terminal pngcairo size 1100,700 noenhanced font ",11"
set key outside right top
set grid

set output "mixing.png"
set title "Mixing cost per voice and output frame (lower is better)"
set logscale x 2
set xtics (64, 256, 1024, 4096)
set xrange [48:5500]
set xlabel "voices"
set ylabel "ns of CPU per voice-frame"
plot for [mode in "plain 3D 3D+reverb"] \
         sprintf("< grep '^%s,' mixing.csv", mode) using 2:4 with linespoints lw 2 \
         title sprintf("ours, %s", mode), \
     for [mode in "plain 3D 3D+reverb"] \
         sprintf("< grep '^%s,' mixing.csv", mode) using 2:5 with linespoints dt 2 lw 2 \
         title sprintf("raw OpenAL Soft, %s", mode)

set output "voices.png"
set title "Longest play in each step of 128 voices added (ms, log scale; goal: at most 3 ms)"
unset logscale
set logscale y 10
set xtics (256, 512, 1024, 1536, 2048, 2560, 3072, 3584, 4096)
set xrange [0:4200]
set samples 500
set xlabel "voices sounding"
set ylabel "ms"
plot "voices.csv" every ::1 using 1:2 with linespoints lw 2 title "ours, max", \
     "" every ::1 using 1:3 with linespoints dt 2 lw 2 title "ours, p99", \
     "" every ::1 using 1:4 with linespoints lw 2 title "raw OpenAL Soft, max", \
     "" every ::1 using 1:5 with linespoints dt 2 lw 2 title "raw OpenAL Soft, p99", \
     3 with lines lw 1 lc rgb "black" title "goal"
unset logscale

set output "exchange.png"
set title "Round trip per command through the real server (the floor is the 2 ms pause)"
unset logscale
set xtics autofreq
set autoscale x
set xlabel "command code"
set ylabel "ms"
set style fill solid 0.8 border -1
set yrange [0:*]
set xrange [-0.6:*]
plot "exchange.csv" every ::1 using ($0-0.2):4:(0.4) with boxes title "median", \
     "" every ::1 using ($0+0.2):5:(0.4):xticlabels(1) with boxes title "p99", \
     "" every ::1 using 0:6 with lines lw 2 lc rgb "black" title "floor"

set output "latency.png"
set title "Signal file created to the sound in the output (wave backend), one command per 16 ms"
unset logscale
unset style
set style data lines
set xtics autofreq
set xrange [0:*]
set yrange [0:1]
set xlabel "ms"
set ylabel "fraction of plays"
latencyArms = "ours 1024-frame-periods forced-5-ms-poll"
plot for [arm=0:2] sprintf("< grep '^%d,' latency-distribution.csv", arm) using 2:3 \
         with steps lw 2 title word(latencyArms, arm + 1), \
     10 with lines dt 2 lc rgb "black" notitle

set output "idle.png"
set title "Whole-process CPU of a waiting server, per second after the last command (null backend)"
set xrange [1:*]
set yrange [0:*]
set xlabel "seconds after the last command"
set ylabel "% of a core"
idleCases = "fresh after-an-environment-rang after-2000-voices"
plot for [c=0:2] for [run=1:3] sprintf("< grep '^%d,%d,' idle-series.csv", c, run) using 3:4 \
         with lines lw 1 lc c + 1 title (run == 1 ? word(idleCases, c + 1) : ""), \
     0.25 with lines dt 2 lc rgb "black" title "goal 0.25 %"
