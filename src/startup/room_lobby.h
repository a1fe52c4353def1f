// The room's lobby, in place of asking how many play and their names: the
// address, the join code and its QR code, and the seats as phones take them.
#pragma once

// Returns when the host starts the game with the seats taken (1 to 4), which
// become the players, in order; the room then takes no new seats.
void room_lobby();
