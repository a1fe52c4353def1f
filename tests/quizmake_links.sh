#!/bin/sh
# quizmake links the tables, the store and the data layouts only: no curses,
# no ALSA, and nothing of the terminal or the window kit.
# Usage: quizmake_links.sh QUIZMAKE
set -u
program=$1
status=0
libraries=$(ldd "$program") || { echo "ldd failed on $program"; exit 1; }
for lib in ncurses asound; do
    if echo "$libraries" | grep -qi "$lib"; then
        echo "quizmake links $lib:"; echo "$libraries" | grep -i "$lib"; status=1
    fi
done
symbols=$(nm -C "$program") || { echo "nm failed on $program"; exit 1; }
for symbol in terminal_start sound_start RealMachine window_open; do
    if echo "$symbols" | grep -qw "$symbol"; then
        echo "quizmake holds $symbol"; status=1
    fi
done
exit $status
