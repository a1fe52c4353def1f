// What the machine layer keeps between calls, in one struct, so that
// `services_state = ServicesState{}` puts it back as at program start.
#pragma once

#include <cstdint>

#include "platform/machine.h"

struct ServicesState {
    // 1 when the players asked for sound (services/delay.h).
    std::int16_t sound_on = 0;
    // The deadline of the last wait and when it returned: the next wait may
    // continue from that deadline (services/delay.cpp).
    std::int64_t last_deadline = 0;
    std::int64_t last_return = 0;
    // The scan code of an extended key whose 0 byte has been read, with the
    // key's source: held outside the queue, so a flush does not drop it.
    int held_scan = -1;
    KeySource held_source;
};
extern ServicesState services_state;
