// The room's costs on loopback: a tap's time from the phone's socket to the
// host's key hook (median and 99th percentile of 1,000 taps), the host's CPU
// while a room of 12 idle sockets waits, and its memory with them. The phones
// are civetweb's WebSocket client in this same process, so the memory figure
// holds their threads too: an upper bound on the host's.
#include <civetweb.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/room/room_server.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t steady_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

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

int ignore_data(mg_connection*, int, char*, std::size_t, void*) { return 1; }

struct Taps {
    std::mutex mutex;
    std::condition_variable came;  // a tap, or a seat taken
    int count = 0;
    bool seated = false;
};

}  // namespace

int main() {
    Taps taps;
    room::ServerHooks hooks{steady_us,
                            [&](Keystroke, int, std::int64_t) {
                                const std::lock_guard lock(taps.mutex);
                                ++taps.count;
                                taps.came.notify_all();
                            },
                            [](const std::string&) {},
                            [&] {
                                const std::lock_guard lock(taps.mutex);
                                taps.seated = true;
                                taps.came.notify_all();
                            }};
    const long before_kb = resident_kb();
    room::Server server({"127.0.0.1", 0, 0}, hooks);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "room_bench: %s\n", error.c_str());
        return 1;
    }
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    std::vector<mg_connection*> phones;
    char text[256] = "";
    for (int i = 0; i < 12; ++i) {
        mg_connection* c = mg_connect_websocket_client("127.0.0.1", server.port(), 0, text, sizeof text, "/socket",
                                                       origin.c_str(), ignore_data, nullptr, nullptr);
        if (!c) {
            std::fprintf(stderr, "room_bench: phone %d: %s\n", i, text);
            return 1;
        }
        phones.push_back(c);
    }
    const std::string join = "{\"type\":\"join\",\"code\":\"" + server.code() + "\",\"name\":\"Ann\"}";
    mg_websocket_client_write(phones[0], MG_WEBSOCKET_OPCODE_TEXT, join.data(), join.size());
    {
        std::unique_lock lock(taps.mutex);
        taps.came.wait(lock, [&] { return taps.seated; });
    }

    std::vector<double> trip_us;
    for (std::uint32_t serial = 1; serial <= 1000; ++serial) {
        server.host_waits(InputKind::turn, 0);
        const std::string tap = "{\"type\":\"tap\",\"key\":\"go\",\"wait\":" + std::to_string(serial) + "}";
        std::unique_lock lock(taps.mutex);
        const int had = taps.count;
        const auto sent = Clock::now();
        mg_websocket_client_write(phones[0], MG_WEBSOCKET_OPCODE_TEXT, tap.data(), tap.size());
        taps.came.wait(lock, [&] { return taps.count > had; });
        trip_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    }
    std::sort(trip_us.begin(), trip_us.end());
    std::printf("tap to key hook, 1000 taps: median %.0f us, p99 %.0f us\n", trip_us[500], trip_us[989]);

    const long with_sockets_kb = resident_kb();
    const double cpu_before = cpu_seconds();
    const auto idle_from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double idle_s = std::chrono::duration<double>(Clock::now() - idle_from).count();
    std::printf("CPU while the room waits with 12 sockets: %.2f %% of one core over %.0f s\n",
                100.0 * (cpu_seconds() - cpu_before) / idle_s, idle_s);
    std::printf("resident memory: %ld KB before the room, %ld KB with 12 sockets (phones' threads included)\n",
                before_kb, with_sockets_kb);
    for (mg_connection* c : phones) mg_close_connection(c);
    server.stop();
}
