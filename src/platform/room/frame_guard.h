// civetweb reads a WebSocket frame whole before any handler sees it, and first
// reserves as much as the frame's header claims (up to 2 GiB), with no option
// to bound it. So while a thread of the server reads a room's socket, an
// allocation past the longest a phone ever needs is refused on that thread:
// a header that claims a gigabyte closes its socket with nothing reserved.
// (Where AddressSanitizer owns the allocator, the guard stands aside.)
#pragma once

#include <cstddef>

namespace room {

// Far more than a phone's message (1 KB) and the server's own work on it.
inline constexpr std::size_t largest_socket_allocation = 64 * 1024;

// Whether the guard can refuse in this build.
bool frame_guard_active();
// While on, an allocation past the limit on this thread is refused.
void guard_this_thread(bool on);
// The size last refused on this thread (0 for none); forgotten as it is read.
std::size_t refused_on_this_thread();

}  // namespace room
