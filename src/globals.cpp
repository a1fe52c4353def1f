/*
 * Defines the one GameState object that every file reads as game.
 */
#include "globals.h"

GameState game;
