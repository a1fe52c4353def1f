/*
 * Runs the hall of fame on SQLite for the benchmarks to compare. Opening sets the journal mode and
 * full sync, loads every player and builds both indexes in one transaction, then prepares the
 * statements the later calls reuse, each stepped and reset at once. Rewrite puts its lookup and
 * update between an explicit BEGIN and COMMIT, while append leaves SQLite to wrap its insert in a
 * transaction of its own. Failures print SQLite's message and come back as -1.
 */
#include "hall_of_fame_sqlite.h"

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

/* The connection and six prepared statements; calloc leaves them null, so close can run after an
   open that failed partway. */
struct SqliteHall {
    sqlite3* db;
    sqlite3_stmt* begin;
    sqlite3_stmt* find;
    sqlite3_stmt* rewrite;
    sqlite3_stmt* commit;
    sqlite3_stmt* append;
    sqlite3_stmt* top_ten;
};

/* Returns -1 so callers can chain steps with || and stop at the first nonzero. */
static int complain(SqliteHall* hall, const char* what) {
    fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(hall->db));
    return -1;
}

static int run(SqliteHall* hall, const char* sql) {
    return sqlite3_exec(hall->db, sql, NULL, NULL, NULL) == SQLITE_OK ? 0 : complain(hall, sql);
}

static int prepare(SqliteHall* hall, const char* sql, sqlite3_stmt** out) {
    return sqlite3_prepare_v2(hall->db, sql, -1, out, NULL) == SQLITE_OK ? 0 : complain(hall, sql);
}

/* Steps a statement that returns no rows and makes it ready for the next use. */
static int step_done(SqliteHall* hall, sqlite3_stmt* statement, const char* what) {
    /* The reset comes straight after the step, so the statement is ready for reuse even when the
       step failed; rc keeps the step's result. */
    int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE ? 0 : complain(hall, what);
}

/* A small generator of our own, so the totals repeat from run to run. */
static unsigned next_random(unsigned* state) {
    *state = *state * 1103515245u + 12345u;
    /* The low bits of a power-of-two linear congruential generator cycle quickly, so they are
       dropped. */
    return *state >> 8;
}

static int fill(SqliteHall* hall, int players, void (*name_of)(int, char[7]), unsigned seed) {
    sqlite3_stmt* insert = NULL;
    /* One BEGIN around every insert and both index builds gives a single commit for the whole load
       instead of one per row. */
    if (run(hall, "CREATE TABLE hof(name TEXT, points INTEGER, correct INTEGER, wrong INTEGER)") ||
        run(hall, "BEGIN") || prepare(hall, "INSERT INTO hof VALUES(?1, ?2, ?3, ?4)", &insert))
        return -1;
    for (int n = 0; n < players; ++n) {
        char name[7];
        name_of(n, name);
        /* Binds exactly the six name characters, not the seventh byte's terminator. */
        sqlite3_bind_text(insert, 1, name, 6, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, (int)(next_random(&seed) % 5000));
        sqlite3_bind_int(insert, 3, (int)(next_random(&seed) % 100));
        sqlite3_bind_int(insert, 4, (int)(next_random(&seed) % 100));
        if (step_done(hall, insert, "insert")) {
            sqlite3_finalize(insert);
            return -1;
        }
    }
    sqlite3_finalize(insert);
    /* Not unique, like the kit's: equal totals are normal. */
    return run(hall, "CREATE INDEX hof_points ON hof(points)") || run(hall, "CREATE INDEX hof_name ON hof(name)") ||
           run(hall, "COMMIT");
}

SqliteHall* sqlite_hall_open(const char* dir, int players, void (*name_of)(int, char[7]), unsigned seed, int wal) {
    SqliteHall* hall = calloc(1, sizeof *hall);
    char path[4096];
    /* Each journal mode has its own file, so both databases can live in one folder. */
    snprintf(path, sizeof path, "%s/%s", dir, wal ? "hall-wal.db" : "hall.db");
    if (!hall) return NULL;
    /* Even a failed open can leave a handle, which close releases. */
    if (sqlite3_open(path, &hall->db) != SQLITE_OK) {
        complain(hall, path);
        sqlite_hall_close(hall);
        return NULL;
    }
    /* The rollback journal, as the kit's journal works, or the write-ahead log
     * SQLite recommends; a sync at every commit either way. */
    int failed = run(hall, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE") ||
                 run(hall, "PRAGMA synchronous=FULL") ||
                 fill(hall, players, name_of, seed) ||
                 prepare(hall, "BEGIN", &hall->begin) ||
                 prepare(hall, "SELECT rowid, points FROM hof WHERE name = ?1", &hall->find) ||
                 prepare(hall, "UPDATE hof SET points = ?1 WHERE rowid = ?2", &hall->rewrite) ||
                 prepare(hall, "COMMIT", &hall->commit) ||
                 prepare(hall, "INSERT INTO hof VALUES(?1, ?2, ?3, ?4)", &hall->append) ||
                 prepare(hall, "SELECT name, points, correct, wrong FROM hof ORDER BY points DESC LIMIT 10", &hall->top_ten);
    if (failed) {
        sqlite_hall_close(hall);
        return NULL;
    }
    return hall;
}

void sqlite_hall_close(SqliteHall* hall) {
    if (!hall) return;
    /* Finalizing a statement that was never prepared, still null, does nothing. */
    sqlite3_stmt* statements[] = {hall->begin, hall->find, hall->rewrite, hall->commit, hall->append, hall->top_ten};
    for (size_t i = 0; i < sizeof statements / sizeof statements[0]; ++i) sqlite3_finalize(statements[i]);
    sqlite3_close(hall->db);
    free(hall);
}

int sqlite_hall_rewrite(SqliteHall* hall, const char* name, int points) {
    /* The lookup and the update share this transaction, so the pair costs one durable commit. */
    if (step_done(hall, hall->begin, "begin")) return -1;
    sqlite3_bind_text(hall->find, 1, name, 6, SQLITE_TRANSIENT);
    int found = sqlite3_step(hall->find) == SQLITE_ROW;
    sqlite3_int64 row = found ? sqlite3_column_int64(hall->find, 0) : 0;
    /* The row and total are read before the reset, while the step's column values still hold. */
    int total = found ? sqlite3_column_int(hall->find, 1) + points : 0;
    sqlite3_reset(hall->find);
    if (!found) {
        /* Ends the transaction BEGIN opened, so the next call's BEGIN can start afresh. */
        run(hall, "ROLLBACK");
        fprintf(stderr, "sqlite: %s not found\n", name);
        return -1;
    }
    sqlite3_bind_int(hall->rewrite, 1, total);
    sqlite3_bind_int64(hall->rewrite, 2, row);
    return step_done(hall, hall->rewrite, "rewrite") || step_done(hall, hall->commit, "commit") ? -1 : 0;
}

int sqlite_hall_append(SqliteHall* hall, const char* name, int points, int correct, int wrong) {
    sqlite3_bind_text(hall->append, 1, name, 6, SQLITE_TRANSIENT);
    sqlite3_bind_int(hall->append, 2, points);
    sqlite3_bind_int(hall->append, 3, correct);
    sqlite3_bind_int(hall->append, 4, wrong);
    /* No BEGIN here: autocommit makes this insert its own durable transaction. */
    return step_done(hall, hall->append, "append");  /* its own transaction, committed */
}

double sqlite_hall_top_ten(SqliteHall* hall) {
    /* Every value the champions list shows is read; the sum keeps the reads from being skipped. */
    double sum = 0;
    int rc;
    /* Stops at SQLITE_DONE after at most ten rows, or at an error code, which rc tells apart
       below. */
    while ((rc = sqlite3_step(hall->top_ten)) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(hall->top_ten, 0);
        /* A NULL name adds 0; only its first character is summed. */
        sum += (name ? name[0] : 0) + sqlite3_column_int(hall->top_ten, 1) + sqlite3_column_int(hall->top_ten, 2) +
               sqlite3_column_int(hall->top_ten, 3);
    }
    sqlite3_reset(hall->top_ten);
    /* complain's -1 becomes -1.0, the mark callers test with < 0. */
    return rc == SQLITE_DONE ? sum : complain(hall, "top ten");
}
