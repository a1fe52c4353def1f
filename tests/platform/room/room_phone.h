// A phone for the room's tests and its bench: a WebSocket client on its own
// thread (Boost.Beast), which keeps every message it hears, in order, and
// sends what it is told to; and a raw socket that speaks the upgrade itself,
// for what no well-behaved client would send.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace room_test {

inline constexpr auto patience = std::chrono::seconds(10);  // only a hang reaches it

class Phone {
public:
    // Connects (from another loopback address, if given) and upgrades on the
    // caller's thread; connected() says whether the room let it in.
    Phone(int port, const std::string& origin, const std::string& path = "/socket", const std::string& from = "")
        : ws_(io_) {
        namespace beast = boost::beast;
        using boost::asio::ip::tcp;
        beast::error_code ec;
        const tcp::endpoint to(boost::asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(port));
        if (!from.empty()) {
            ws_.next_layer().open(tcp::v4(), ec);
            if (!ec) ws_.next_layer().bind(tcp::endpoint(boost::asio::ip::make_address(from), 0), ec);
            if (ec) return;
        }
        ws_.next_layer().connect(to, ec);
        if (ec) return;
        ws_.set_option(beast::websocket::stream_base::decorator(
            [origin](beast::websocket::request_type& request) { request.set(beast::http::field::origin, origin); }));
        ws_.handshake("127.0.0.1:" + std::to_string(port), path, ec);
        if (ec) return;
        connected_ = true;
        read();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Phone() {
        if (!connected_) return;
        boost::asio::post(io_, [this] {
            ws_.async_close(boost::beast::websocket::close_code::normal, [](boost::beast::error_code) {});
        });
        closed();
        io_.stop();
        thread_.join();
    }
    Phone(const Phone&) = delete;
    Phone& operator=(const Phone&) = delete;

    bool connected() const { return connected_; }
    void send(const std::string& text) {
        boost::asio::post(io_, [this, text] {
            outgoing_.push_back(text);
            if (outgoing_.size() == 1) write();
        });
    }
    void send(const nlohmann::json& message) { send(message.dump()); }
    // Called on the phone's thread as each message arrives (the bench's clock).
    void on_message(std::function<void(const std::string&)> hook) {
        const std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    // The next message of this type (any type when empty; of this kind, for a
    // wait), dropping the others before it; null when none came.
    nlohmann::json next(const std::string& type, const std::string& kind = "") {
        std::unique_lock lock(mutex_);
        nlohmann::json found;
        changed_.wait_for(lock, patience, [&] {
            while (!heard_.empty()) {
                nlohmann::json m = std::move(heard_.front());
                heard_.pop_front();
                if ((type.empty() || m.value("type", "") == type) && (kind.empty() || m.value("kind", "") == kind)) {
                    found = std::move(m);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    bool closed() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return closed_; });
    }
    // The code the room closed with (0 before it closed, or without one).
    int close_code() {
        const std::lock_guard lock(mutex_);
        return close_code_;
    }

private:
    void read() {
        ws_.async_read(buffer_, [this](boost::beast::error_code ec, std::size_t) {
            std::unique_lock lock(mutex_);
            if (ec) {
                closed_ = true;
                close_code_ = ws_.reason().code;
                changed_.notify_all();
                return;
            }
            const std::string text = boost::beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            heard_.push_back(nlohmann::json::parse(text, nullptr, false));
            changed_.notify_all();
            if (hook_) hook_(text);
            lock.unlock();
            read();
        });
    }
    void write() {
        ws_.async_write(boost::asio::buffer(outgoing_.front()), [this](boost::beast::error_code ec, std::size_t) {
            outgoing_.pop_front();
            if (!ec && !outgoing_.empty()) write();
        });
    }

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> outgoing_;  // the phone's thread alone
    std::thread thread_;
    bool connected_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<nlohmann::json> heard_;
    std::function<void(const std::string&)> hook_;
    bool closed_ = false;
    int close_code_ = 0;
};

// A socket written and read byte by byte, blocking, with a deadline only a
// hang reaches.
class RawSocket {
public:
    // from: another loopback address to connect from ("127.0.0.2").
    explicit RawSocket(int port, int receive_buffer = 0, const std::string& from = "") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        if (!from.empty()) {
            sockaddr_in own{};
            own.sin_family = AF_INET;
            if (inet_pton(AF_INET, from.c_str(), &own.sin_addr) != 1 ||
                bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0)
                return;
        }
        const timeval hang{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &hang, sizeof hang);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawSocket() { close(fd_); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return connected_; }
    bool write_all(const void* bytes, std::size_t size) {
        return ::send(fd_, bytes, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    }
    bool write_all(const std::string& text) { return write_all(text.data(), text.size()); }
    // Asks for a socket at path as a browser would, and reads the answer's head.
    std::string upgrade(int port, const std::string& origin, const std::string& path = "/socket",
                        const std::string& host = "") {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " +
                                    (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nOrigin: " + origin +
                                    "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        write_all(request);
        while (heard_.find("\r\n\r\n") == std::string::npos && hear()) {
        }
        const std::size_t end = heard_.find("\r\n\r\n");
        std::string head = heard_.substr(0, end);
        heard_.erase(0, end == std::string::npos ? heard_.size() : end + 4);
        return head;
    }
    // Reads once; false at the end (closed, or the deadline).
    bool hear() {
        char buffer[4096];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) heard_.append(buffer, static_cast<std::size_t>(n));
        return n > 0;
    }
    const std::string& heard() const { return heard_; }
    // Everything until the room closes the socket.
    const std::string& hear_to_end() {
        while (hear()) {
        }
        return heard_;
    }
    // Whether the room has closed the socket (false at the deadline).
    bool closed_by_room() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string heard_;
};

// A client's frame, masked as a browser's are (masked = false for the
// forbidden kind): opcode 0x1 text, 0x2 binary, 0x9 ping.
inline std::string client_frame(int opcode, const std::string& payload, bool masked = true) {
    std::string frame(1, static_cast<char>(0x80 | opcode));
    const char mask_bit = masked ? static_cast<char>(0x80) : 0;
    if (payload.size() < 126) {
        frame += static_cast<char>(mask_bit | static_cast<char>(payload.size()));
    } else {
        frame += static_cast<char>(mask_bit | 126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xFF);
    }
    const char key[4] = {1, 2, 3, 4};
    if (masked) frame.append(key, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    return frame;
}

}  // namespace room_test
