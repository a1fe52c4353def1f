// The room's costs on loopback with a room full of phones: a tap's time from
// the phone's socket to the machine's key queue (median and 99th percentile of
// 1,000 taps), the host's CPU to send one screen to every phone, its CPU while
// the room waits, and its memory.
//
// Usage: room_bench [PHONES]   (40 unless given)
//
// The phones are the room tests' WebSocket client (room_phone.h) in a child
// process forked before the room starts, so the CPU and memory figures are
// the host's alone. Each phone connects from a loopback address of its own
// group (127.0.0.2, .3, ...), the first takes a seat and the rest join its
// team; a phone the room does not let in or seat is counted out,
// and the figures say how many sockets were held. The tap's time is taken on
// CLOCK_MONOTONIC, which the two processes share: the phone writes when it
// sent the tap, the host when the key reached its queue.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/screen.h"
#include "platform/terminal/terminal_room.h"
#include "room_phone.h"

namespace {

constexpr int taps = 1000;
constexpr int screens = 100;
// The room sends a screen at most once each 20 ms: screens are shown further
// apart, so that each one is sent whole to every phone.
constexpr auto screen_gap = std::chrono::milliseconds(40);
constexpr auto idle_time = std::chrono::seconds(10);
constexpr int phones_an_address = 5;

long resident_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

double cpu_seconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// One line over a pipe, each way.
struct Line {
    int in = -1, out = -1;
    void say(const std::string& text) const {
        const std::string line = text + "\n";
        if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(1);
    }
    std::string hear() const {
        std::string line;
        char c = 0;
        while (read(in, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
};

// The phones' side, in the child: connect, join, then tap when told.
int run_phones(const Line& host, int count) {
    const std::string sign = host.hear();  // "PORT CODE"
    const int port = std::stoi(sign);
    const std::string code = sign.substr(sign.find(' ') + 1);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    std::vector<std::unique_ptr<room_test::Phone>> phones;
    for (int i = 0; i < count; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i / phones_an_address);
        auto phone = std::make_unique<room_test::Phone>(port, origin, "/socket", from);
        if (!phone->connected() || phone->next("").value("type", "") != "wait") continue;  // not let in
        // The first phone takes a seat, the rest join its team, each seated
        // before the next comes (the room lets only a few sockets wait unseated).
        const std::string team = phones.empty() ? "" : ",\"team\":0";
        phone->send("{\"type\":\"join\",\"code\":\"" + code + "\",\"name\":\"P" + std::to_string(i) + "\"" + team + "}");
        if (phone->next("seated").is_null()) {
            if (phones.empty()) return 1;
            continue;  // not seated: counted out
        }
        phones.push_back(std::move(phone));
    }
    host.say(std::to_string(phones.size()));
    for (std::string word = host.hear(); word != "end" && !word.empty(); word = host.hear()) {
        phones.front()->send("{\"type\":\"tap\",\"key\":\"go\",\"wait\":" + word + "}");
        host.say(std::to_string(monotonic_us()));
    }
    return 0;
}

// What the machine's key queue holds, and the wake of its wait.
std::mutex queue_mutex;
std::condition_variable queued_key;
std::vector<std::int64_t> arrivals_us;
TerminalRoom::Hooks hooks() {
    return {[](const QueuedKey&) {
                const std::lock_guard lock(queue_mutex);
                arrivals_us.push_back(monotonic_us());
                queued_key.notify_all();
            },
            [] {}};
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const int wanted = argc > 1 ? std::atoi(argv[1]) : 40;
    if (wanted < 1) {
        std::fprintf(stderr, "usage: room_bench [PHONES]\n");
        return 2;
    }
    int to_phones[2], to_host[2];
    if (pipe(to_phones) != 0 || pipe(to_host) != 0) return 1;
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) return run_phones({to_phones[0], to_host[1]}, wanted);
    const Line phones{to_host[0], to_phones[1]};

    setenv("XDG_STATE_HOME", "/tmp", 0);  // the room's log, out of the way
    const long before_kb = resident_kb();
    TerminalRoom room({"127.0.0.1", 0}, hooks());
    if (const std::string error = room.start(); !error.empty()) {
        std::fprintf(stderr, "room_bench: %s\n", error.c_str());
        return 1;
    }
    room.seats(0);  // the lobby opens the seats
    const RoomSign sign = room.sign();
    phones.say(sign.address.substr(sign.address.find(':') + 1) + " " + sign.code);
    const int held = std::atoi(phones.hear().c_str());
    if (held < 1) {
        std::fprintf(stderr, "room_bench: no phone took a seat\n");
        return 1;
    }
    std::printf("phones: %d asked, %d sockets held by the room\n", wanted, held);

    std::vector<double> trip_us;
    for (int serial = 1; serial <= taps; ++serial) {
        room.host_waits(InputKind::turn, 0);
        phones.say(std::to_string(serial));
        const std::int64_t sent_us = std::stoll(phones.hear());
        std::unique_lock lock(queue_mutex);
        queued_key.wait(lock, [] { return !arrivals_us.empty(); });
        trip_us.push_back(static_cast<double>(arrivals_us.front() - sent_us));
        arrivals_us.clear();
    }
    std::printf("tap to the machine's key queue, %d taps: median %.0f us, p99 %.0f us\n", taps,
                percentile(trip_us, 0.5), percentile(trip_us, 0.99));
    room.host_waits(InputKind::none, -1);

    const long with_sockets_kb = resident_kb();
    double cpu_before = cpu_seconds();
    auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(idle_time);
    const double idle_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const double idle_cpu_rate = (cpu_seconds() - cpu_before) / idle_s;
    std::printf("host CPU while the room waits with %d sockets: %.3f %% of one core over %.0f s\n", held,
                100.0 * idle_cpu_rate, idle_s);

    // Each screen differs from the last in every row, as a new question's does.
    screen_reset();
    cpu_before = cpu_seconds();
    from = std::chrono::steady_clock::now();
    for (int i = 0; i < screens; ++i) {
        for (int row = 0; row < screen_rows; ++row)
            for (int col = 0; col < screen_cols; ++col)
                screen_put(row, col, static_cast<std::uint8_t>('A' + (i + row + col) % 26), 0x1F);
        room.show(screen());
        std::this_thread::sleep_for(screen_gap);
    }
    const double screens_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const double screen_cpu = (cpu_seconds() - cpu_before - idle_cpu_rate * screens_s) / screens;
    std::printf("host CPU to send one screen to %d sockets: %.0f us (mean of %d screens, idle CPU taken off)\n",
                held, screen_cpu * 1e6, screens);
    std::printf("host resident memory: %ld KB before the room, %ld KB with %d sockets\n", before_kb,
                with_sockets_kb, held);

    phones.say("end");
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
