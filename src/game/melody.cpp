/*
 * Plays each note's tone, then waits its pause before the next one.
 */
#include "game/melody.h"

#include "services/delay.h"

void play_melody(const Melody& melody) {
    for (const Note& note : melody.notes) {
        play_tone(note.frequency, note.length);
        wait_hundredths(note.pause);
    }
}
