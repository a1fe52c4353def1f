// Measures the real machine on a pseudo-terminal of its own, so it runs
// without a player: (a) the drift of 100 waits of 31 hundredths with drawing
// between them, (b) the CPU time spent blocked 5 s waiting for a key, (c) the
// bytes sent to the terminal to change one cell against a full redraw, with
// each renderer option. Prints its figures on the standard output it was
// started with.

#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "services/delay.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/terminal/terminal.h"

namespace {

std::atomic<long> bytes_sent{0};
int report_fd = -1;
int master_fd = -1;

__attribute__((format(printf, 1, 2))) void report(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0 && write(report_fd, line, static_cast<std::size_t>(n)) < 0) std::abort();
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Counts what the program sends to its terminal, as the terminal would read it.
void read_terminal() {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master_fd, buffer, sizeof buffer);
        if (n <= 0) return;
        bytes_sent += n;
    }
}

// Shows the screen and returns the bytes that reached the terminal for it,
// once nothing more has arrived for 100 ms.
long bytes_for_frame() {
    long before = bytes_sent;
    machine().show_screen();
    long seen = -1;
    while (seen != bytes_sent) {
        seen = bytes_sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return bytes_sent - before;
}

void fill_screen(int seed) {
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c)
            screen_put(r, c, static_cast<std::uint8_t>('A' + (r * 7 + c + seed) % 26),
                       static_cast<std::uint8_t>(((r + c + seed) % 7 + 1) | (((r + seed) % 8) << 4)));
}

void measure_drift() {
    Machine& m = machine();
    calibrate_delay();
    std::int64_t start = m.now_us();
    std::int64_t worst_late = 0;
    int very_late = 0;  // woken more than 20 ms late: the next wait starts afresh and the delay stays
    for (int i = 0; i < 100; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "wait %3d", i);
        for (int k = 0; text[k]; ++k) screen_put(12, 30 + k, static_cast<std::uint8_t>(text[k]), 0x1E);
        std::int64_t before = m.now_us();
        wait_hundredths(31);
        std::int64_t late = m.now_us() - before - 310'000;
        worst_late = std::max(worst_late, late);
        if (late > 20'000) ++very_late;
    }
    double elapsed = (m.now_us() - start) / 1e6;
    report("(a) 100 waits of 31 hundredths: %.4f s (expected 31.0000 s, drift %+.1f ms); "
           "longest single wait over 0.31 s by %.2f ms; %d waits woken over 20 ms late\n",
           elapsed, (elapsed - 31.0) * 1000, worst_late / 1000.0, very_late);
}

void measure_idle_cpu() {
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        if (write(master_fd, "k", 1) != 1) std::abort();
    });
    auto start = std::chrono::steady_clock::now();
    double cpu_before = cpu_seconds();
    Keystroke k = machine().take_key().key;
    double cpu = cpu_seconds() - cpu_before;
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    typist.join();
    report("(b) blocked %.2f s waiting for a key: %.4f CPU seconds used (key read: '%c')\n", waited, cpu, k & 0xFF);
}

void measure_bytes(const char* name, bool synchronized, bool plain, int seed) {
    terminal_set_options(synchronized, plain);
    fill_screen(seed);
    bytes_for_frame();  // settle the new option's first frame
    fill_screen(seed + 1);
    long full = bytes_for_frame();
    screen_put(12, 40, '#', 0x4E);
    long one = bytes_for_frame();
    long idle = bytes_for_frame();
    report("(c) %-26s full redraw %ld bytes, one cell %ld bytes, unchanged screen %ld bytes\n", name, full, one, idle);
}

}  // namespace

int main() {
    report_fd = dup(STDOUT_FILENO);
    int slave_fd = -1;
    winsize size{};
    size.ws_row = screen_rows;
    size.ws_col = screen_cols;
    if (openpty(&master_fd, &slave_fd, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        return 1;
    }
    dup2(slave_fd, STDIN_FILENO);
    dup2(slave_fd, STDOUT_FILENO);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::thread(read_terminal).detach();

    report("terminal: a pseudo-terminal of 80 x 25, TERM=xterm-256color\n");
    measure_drift();
    measure_idle_cpu();
    measure_bytes("cell diff:", false, false, 0);
    measure_bytes("cell diff, synchronised:", true, false, 2);
    measure_bytes("plain renderer:", false, true, 4);
    program_exit(0);
}
