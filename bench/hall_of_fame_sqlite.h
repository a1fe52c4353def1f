/* The hall-of-fame benchmark's work done by SQLite, for comparison with the
 * table kit: 100,000 players in one table with an index on the points and
 * one on the name, every change its own transaction made durable
 * (PRAGMA synchronous=FULL, with the rollback journal or the write-ahead
 * log). Plain C. */
#ifndef HALL_OF_FAME_SQLITE_H
#define HALL_OF_FAME_SQLITE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SqliteHall SqliteHall;

/* Builds dir/hall.db (journal_mode=DELETE), or dir/hall-wal.db when wal
 * (journal_mode=WAL), with `players` players named by name_of(n) (six
 * characters, filled in by the caller's function) with random totals.
 * NULL on failure, after printing why. */
SqliteHall* sqlite_hall_open(const char* dir, int players, void (*name_of)(int n, char name[7]), unsigned seed, int wal);
void sqlite_hall_close(SqliteHall* hall);

/* A player already in the hall: found by name, points added, record
 * rewritten, committed. 0, or -1 after printing why. */
int sqlite_hall_rewrite(SqliteHall* hall, const char* name, int points);
/* A new player appended, committed. */
int sqlite_hall_append(SqliteHall* hall, const char* name, int points, int correct, int wrong);
/* The ten highest totals read through the points index: their sum, or -1. */
double sqlite_hall_top_ten(SqliteHall* hall);

#ifdef __cplusplus
}
#endif

#endif
