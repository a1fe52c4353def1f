// The room's costs on loopback: a tap's time from the phone's socket to the
// keys the terminal's machine takes into its key queue when the room wakes it
// (median and 99th percentile of 1,000 taps), the host's CPU while a room of
// 40 seated phones waits, and its memory with them. The phones are the room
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

#include "platform/room/room_rules.h"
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
    // Forty phones, each seated before the next comes (the room lets only a
    // few sockets wait without a seat): Ann's, then 39 more on Ann's team.
    room.seats(0);  // the lobby opens the seats
    std::vector<std::unique_ptr<room_test::Phone>> phones;
    for (int i = 0; i < room::max_phones; ++i) {
        phones.push_back(std::make_unique<room_test::Phone>(port, origin));
        const std::string name = i == 0 ? "\"Ann\"" : "\"P" + std::to_string(i) + "\",\"team\":0";
        phones.back()->send("{\"type\":\"join\",\"code\":\"" + sign.code + "\",\"name\":" + name + "}");
        if (!phones.back()->connected() || phones.back()->next("seated").is_null()) {
            std::fprintf(stderr, "room_bench: phone %d was not seated\n", i);
            return 1;
        }
    }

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
    std::printf("CPU while the room waits with %zu phones: %.2f %% of one core over %.0f s\n",
                phones.size(), 100.0 * (cpu_seconds() - cpu_before) / idle_s, idle_s);
    std::printf("resident memory: %ld KB before the room, %ld KB with %zu phones (their threads included)\n",
                before_kb, with_sockets_kb, phones.size());
}
