// The room's costs on loopback: a tap's time from the phone's socket to the
// keys the terminal's machine takes into its key queue when the room wakes it
// (median and 99th percentile of 1,000 taps), the host's CPU while a room of
// 12 idle sockets waits, and its memory with them. The phones are the room
// tests' WebSocket client (room_phone.h) in this same process, so the CPU and
// memory figures hold their threads too: an upper bound on the host's.
#include <sys/resource.h>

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

#include "platform/terminal/terminal_room.h"
#include "room_phone.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// What wakes the machine's key wait in the game: here a condition variable.
std::mutex woken_mutex;
std::condition_variable woken;
int wakes = 0;
void wake() {
    const std::lock_guard lock(woken_mutex);
    ++wakes;
    woken.notify_all();
}

}  // namespace

int main() {
    setenv("XDG_STATE_HOME", "/tmp", 0);  // the room's log, out of the way
    const long before_kb = resident_kb();
    TerminalRoom room({"127.0.0.1", 0}, wake);
    if (const std::string error = room.start(); !error.empty()) {
        std::fprintf(stderr, "room_bench: %s\n", error.c_str());
        return 1;
    }
    const RoomSign sign = room.sign();
    const int port = std::stoi(sign.address.substr(sign.address.find(':') + 1));
    const std::string origin = "http://" + sign.address;
    std::vector<std::unique_ptr<room_test::Phone>> phones;
    for (int i = 0; i < 12; ++i) {
        phones.push_back(std::make_unique<room_test::Phone>(port, origin));
        if (!phones.back()->connected()) {
            std::fprintf(stderr, "room_bench: phone %d was not let in\n", i);
            return 1;
        }
    }
    room.seats(0);  // the lobby opens the seats
    const std::string join = "{\"type\":\"join\",\"code\":\"" + sign.code + "\",\"name\":\"Ann\"}";
    phones[0]->send(join);
    {
        std::unique_lock lock(woken_mutex);
        woken.wait(lock, [&] { return !room.seats(0).empty(); });
    }
    // The others ask too (three take seats, the rest are told the room is
    // full and stay to watch), or the room would let them go after 10 s.
    for (std::size_t i = 1; i < phones.size(); ++i)
        phones[i]->send("{\"type\":\"join\",\"code\":\"" + sign.code + "\",\"name\":\"P" + std::to_string(i) + "\"}");

    std::vector<double> trip_us;
    for (std::uint32_t serial = 1; serial <= 1000; ++serial) {
        room.host_waits(InputKind::turn, 0);
        const std::string tap = "{\"type\":\"tap\",\"key\":\"go\",\"wait\":" + std::to_string(serial) + "}";
        std::unique_lock lock(woken_mutex);
        const auto sent = Clock::now();
        phones[0]->send(tap);
        std::vector<TerminalRoom::SeatKey> keys;
        woken.wait(lock, [&] {
            keys = room.take_keys();
            return !keys.empty();
        });
        trip_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    }
    std::sort(trip_us.begin(), trip_us.end());
    std::printf("tap to the machine's key queue, 1000 taps: median %.0f us, p99 %.0f us\n", trip_us[500],
                trip_us[989]);

    const long with_sockets_kb = resident_kb();
    const double cpu_before = cpu_seconds();
    const auto idle_from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double idle_s = std::chrono::duration<double>(Clock::now() - idle_from).count();
    std::printf("CPU while the room waits with 12 sockets: %.2f %% of one core over %.0f s\n",
                100.0 * (cpu_seconds() - cpu_before) / idle_s, idle_s);
    std::printf("resident memory: %ld KB before the room, %ld KB with 12 sockets (phones' threads included)\n",
                before_kb, with_sockets_kb);
}
