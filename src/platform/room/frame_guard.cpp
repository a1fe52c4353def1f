#include "platform/room/frame_guard.h"

#include <cerrno>
#include <cstdlib>

namespace {
// Plain thread-locals of the program itself: reading them allocates nothing,
// which the allocator below depends on.
thread_local bool guarded = false;
thread_local std::size_t refused = 0;
}  // namespace

namespace room {

void guard_this_thread(bool on) { guarded = on; }

std::size_t refused_on_this_thread() {
    const std::size_t size = refused;
    refused = 0;
    return size;
}

#if defined(__SANITIZE_ADDRESS__)
bool frame_guard_active() { return false; }
#else
bool frame_guard_active() { return true; }
#endif

}  // namespace room

#if !defined(__SANITIZE_ADDRESS__)
// The program's malloc, which the server's library calls too: the C
// library's own, but for a guarded thread's allocation past the limit.
extern "C" void* __libc_malloc(std::size_t size) noexcept;

extern "C" void* malloc(std::size_t size) noexcept {
    if (guarded && size > room::largest_socket_allocation) {
        refused = size;
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
#endif
