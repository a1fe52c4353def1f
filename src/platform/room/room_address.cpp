/*
 * Chooses the address a phone is shown for the room and draws text as a QR code. The code comes
 * out as rows of characters, which a text screen can print as they are.
 */
#include "platform/room/room_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <qrencode.h>

#include <memory>

namespace room {

std::string shown_address(const std::string& listen) {
    if (listen != "0.0.0.0") return listen;
    ifaddrs* list = nullptr;
    // If the interfaces cannot be listed, the answer is loopback, the same as when no interface
    // fits.
    if (getifaddrs(&list) != 0) return "127.0.0.1";
    std::string found = "127.0.0.1";
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        // Loopback and interfaces that are down are passed over, as are entries with no address or
        // one that is not IPv4.
        if ((a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP)) continue;
        char text[INET_ADDRSTRLEN] = "";
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            found = text;
            // The first interface that fits, in getifaddrs' order, is the one chosen.
            break;
        }
    }
    freeifaddrs(list);
    return found;
}

std::vector<std::string> qr_rows(const std::string& text, int quiet_zone) {
    // Level M: a phone held up to a projector still reads it with a few
    // modules lost to glare; the version is the smallest that holds the text.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
    // Text too long for any QR version at level M gives no rows.
    if (!code) return {};
    const int width = code->width;
    // A width of 21 with quiet zone 2 gives 25 characters a side, and the code starts at row 2,
    // column 2.
    const int side = width + 2 * quiet_zone;
    std::vector<std::string> rows(static_cast<std::size_t>(side), std::string(static_cast<std::size_t>(side), ' '));
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1)
                rows[static_cast<std::size_t>(y + quiet_zone)][static_cast<std::size_t>(x + quiet_zone)] = '#';
    return rows;
}

}  // namespace room
