// libFuzzer target: arbitrary bytes opened as a table (.DBF) and an index
// (.NDX), then walked, sought and written, first through the table kit and
// then through the index module alone. Whatever the bytes, nothing may crash,
// read out of bounds or hang. Last, a change of appends and rewrites (with
// index upkeep) is made through the journal twice: once to its end by a
// program that then ends, once in a child killed at a step chosen by the
// input; after recovery the files must be exactly as before the change or as
// after it.
// What is left of the input is then planted as the set's journal, with the
// hash that makes it read as whole: taking the set must touch no file outside
// it, and leave a journal it refuses as it was.
//
// Input layout:
//   0-1   length of the table image, least significant byte first
//   2-3   length of the index image
//   then  the table image, the index image (each cut to what is there)
//   rest  operations, one byte each plus the bytes they take as arguments
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/tables/dbf_table.h"
#include "platform/tables/ndx_index.h"
#include "platform/scripted_machine.h"
#include "platform/tables/table_kit.h"
#include "platform/store/store.h"

namespace {

// How much one input may do, so that every run ends quickly.
constexpr int max_operations = 64;
constexpr int max_walk = 300;
constexpr int max_index_records = 40;
constexpr int max_change_writes = 24;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool done() const { return pos >= size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::uint32_t u16() {
        std::uint32_t lo = byte();
        return lo | (static_cast<std::uint32_t>(byte()) << 8);
    }
    std::string bytes(std::size_t n) {
        n = std::min(n, size - std::min(pos, size));
        std::string s(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return s;
    }
};

// A scratch directory for the files of one run (under TMPDIR), removed at a
// normal exit; run-briefly points TMPDIR into its own scratch space, which
// goes after a crash too. Held through a pointer that is never freed, so the
// exit handler never sees it destroyed.
const std::string& work_dir() {
    static const std::string* dir = [] {
        auto* path = new std::string((std::filesystem::temp_directory_path() / "table_index_fuzz_XXXXXX").string());
        if (!::mkdtemp(path->data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(work_dir()); });
        return path;
    }();
    return *dir;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ignore_error(const TableError&) {}

// A field name of the table, chosen by a byte.
std::string field_name(const std::vector<DbfField>& fields, std::uint8_t pick) {
    return fields.empty() ? std::string("NAME") : fields[pick % fields.size()].name;
}

void table_kit_operations(Reader& in, const std::string& dbf, const std::string& ndx,
                          const std::vector<DbfField>& fields) {
    set_table_error_handler(ignore_error);
    if (open_table(dbf.c_str()) < 0) return;
    IndexHandle index = open_index(ndx.c_str());
    for (int op = 0; op < max_operations && !in.done(); ++op) {
        std::uint8_t arg = in.byte();
        switch (in.byte() % 12) {
            case 0: go_bottom(); break;
            case 1: skip_records(static_cast<std::int8_t>(arg)); break;
            case 2: d4seek(in.bytes(arg % 12).c_str()); break;
            case 3: go_record(static_cast<std::int8_t>(arg)); break;
            case 4: replace_field(field_ref(field_name(fields, arg).c_str()), in.bytes(in.byte() % 16).c_str()); break;
            case 5: replace_field(field_ref(field_name(fields, arg).c_str()), static_cast<double>(in.byte()) - 100); break;
            case 6: write_record(0); break;
            case 7: write_record(record_number()); break;
            case 8:
                text_value(field_ref(field_name(fields, arg).c_str()));
                numeric_value(field_ref(field_name(fields, arg).c_str()));
                break;
            case 9: select_index(arg & 1 ? index : -1); break;
            case 10:
                for (int i = 0; i < arg % 64 && skip_records(1) == 0; ++i) {}
                break;
            default:
                for (int i = 0; i < arg % 64 && skip_records(-1) == 0; ++i) {}
                break;
        }
    }
    close_all_tables();
}

void walk(NdxIndex& index, bool forward) {
    int steps = 0;
    for (bool ok = forward ? index.go_first() : index.go_last(); ok && steps < max_walk; ++steps) {
        NdxEntry e = index.current();
        (void)e;
        ok = forward ? index.next() : index.prev();
    }
}

void index_operations(Reader& in, const std::string& ndx, const std::vector<DbfField>& fields,
                      const std::vector<std::vector<std::uint8_t>>& records) {
    std::unique_ptr<NdxIndex> index;
    if (!NdxIndex::open(ndx, fields, index)) return;
    walk(*index, true);
    walk(*index, false);
    const auto key_length = static_cast<std::size_t>(index->key_length());
    for (int op = 0; op < max_operations && !in.done(); ++op) {
        std::uint8_t arg = in.byte();
        std::string key = index->character_key() ? in.bytes(key_length) : in.bytes(8);
        key.resize(key_length, ' ');
        switch (in.byte() % 6) {
            case 0: index->insert({key, arg}); break;
            case 1: index->remove({key, arg}); break;
            case 2: index->seek(index->search_key(key.substr(0, arg % (key_length + 1)))); break;
            case 3:
                if (index->go_to({key, arg})) index->next();
                break;
            case 4:
                if (!records.empty()) {
                    const auto& r = records[arg % records.size()];
                    NdxEntry e{index->key_of(r.data()), arg};
                    index->insert(e);
                    if (in.byte() & 1) index->remove(e);
                }
                break;
            default: index->flush(); break;
        }
    }
    walk(*index, true);
    walk(*index, false);
}

void create_operations(Reader& in, const std::string& path, const std::vector<DbfField>& fields,
                       const std::vector<std::vector<std::uint8_t>>& records) {
    if (fields.empty()) return;
    std::string expression = field_name(fields, in.byte());
    if (in.byte() & 1) expression = "UPPER(" + expression + ")+" + field_name(fields, in.byte());
    if (!NdxIndex::create(path, fields, expression, in.byte() & 1, records)) return;
    std::unique_ptr<NdxIndex> index;
    if (NdxIndex::open(path, fields, index)) walk(*index, true);
}

// ---- A change stopped as a kill would stop it.

struct Steps {
    int count = 0;
    int stop_at = 0;  // this step and every later one never reach the disk; 0: none
};
Steps steps;

// The kill: the chosen step never reaches the disk, and nothing after it does.
bool step_killed(const char*, const std::string&) {
    if (steps.stop_at != 0 && ++steps.count >= steps.stop_at) ::_exit(0);
    return true;
}
bool count_step(const char*, const std::string&) { return ++steps.count, true; }

// Appends and rewrites (three bytes each: what, which field and record, the value) in one change.
// The set of the journal's tests: F.CFG (the lock), the table and the index.
TableSetHooks the_set(const std::string& dbf, const std::string& ndx) {
    TableSetHooks hooks;
    hooks.files = {dbf, ndx};
    return hooks;
}

void make_change(const std::string& base, const std::string& dbf, const std::string& ndx,
                 const std::vector<DbfField>& fields, const std::string& writes) {
    if (lock_table_set(base.c_str(), the_set(dbf, ndx)) < 0) return;
    if (begin_table_change() == 0 && open_table(dbf.c_str()) >= 0) {
        open_index(ndx.c_str());
        for (std::size_t i = 0; i + 3 <= writes.size(); i += 3) {
            auto what = static_cast<std::uint8_t>(writes[i]), pick = static_cast<std::uint8_t>(writes[i + 1]);
            auto value = static_cast<std::uint8_t>(writes[i + 2]);
            FieldRef field = field_ref(field_name(fields, pick).c_str());
            if (what % 3 == 0) go_record(0);
            else if (what % 3 == 1) go_record(pick % (record_count() + 1) + 1);
            else d4seek(std::string(1, static_cast<char>('A' + value % 26)).c_str());
            if (value & 1) replace_field(field, static_cast<double>(value) - 60);
            else replace_field(field, std::string(value % 7, static_cast<char>('A' + pick % 26)).c_str());
            write_record(what % 3 == 0 ? 0 : record_number());
        }
        close_all_tables();
        commit_table_change();
    }
    end_table_set_work();
    close_all_tables();
}

void journal_operations(Reader& in, const std::string& dbf, const std::string& ndx,
                        const std::vector<DbfField>& fields) {
    if (fields.empty() || in.done()) return;
    set_table_error_handler(ignore_error);
    const std::string base = work_dir() + "/F";
    write_file(base + ".CFG", "the set's lock");
    const std::string writes = in.bytes(3 * (in.byte() % max_change_writes + 1));
    const std::uint8_t kill_pick = in.byte();
    const std::string before[2] = {read_file(dbf), read_file(ndx)};

    steps = {};
    set_table_write_hook(count_step);
    make_change(base, dbf, ndx, fields, writes);
    const int total = steps.count;
    set_table_write_hook(nullptr);
    store_reset();  // the program ends: its log checkpointed and removed, what it knew forgotten
    const std::string after[2] = {read_file(dbf), read_file(ndx)};

    write_file(dbf, before[0]);
    write_file(ndx, before[1]);
    // A program killed at the chosen step takes what it knew with it, so the
    // change runs in a child.
    if (const pid_t child = ::fork(); child == 0) {
        steps = {0, 1 + kill_pick % (total + 1)};
        set_table_write_hook(step_killed);
        make_change(base, dbf, ndx, fields, writes);
        ::_exit(0);
    } else {
        pid_t waited = -1;
        do waited = child > 0 ? ::waitpid(child, nullptr, 0) : -1;
        while (waited < 0 && errno == EINTR);  // the fuzzer's own timer
        if (waited != child) std::abort();
    }
    // The next taker of the lock finishes what the kill left.
    if (lock_table_set(base.c_str(), the_set(dbf, ndx)) == 0) unlock_table_set();
    const std::string now[2] = {read_file(dbf), read_file(ndx)};
    bool as_before = now[0] == before[0] && now[1] == before[1];
    bool as_after = now[0] == after[0] && now[1] == after[1];
    if ((!as_before && !as_after) || table_set_unfinished(base.c_str())) std::abort();
}

void planted_journal(Reader& in, const std::string& dbf, const std::string& ndx) {
    if (in.done()) return;
    set_table_error_handler(ignore_error);
    const std::string base = work_dir() + "/F", journal = base + ".JNL", outside = work_dir() + "/NOTES.TXT";
    write_file(base + ".CFG", "the set's lock");
    write_file(outside, "not the set's");
    std::string bytes = "QUIZJNL1" + in.bytes(in.size);
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>(hash >> (8 * i));
    write_file(journal, bytes);
    const bool taken = lock_table_set(base.c_str(), the_set(dbf, ndx)) == 0;
    end_table_set_work();
    if (read_file(outside) != "not the set's" || (!taken && read_file(journal) != bytes)) std::abort();
    std::filesystem::remove(journal);
}

}  // namespace

// A scripted machine is the fuzzer's own: a kit failure that would end the
// program throws instead, and waits take no time.
Machine& default_machine() {
    static ScriptedMachine scripted;
    return scripted;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    default_machine();
    // Each input is a program of its own on a folder that holds only what it
    // writes: a log the last input left would be replayed onto its tables.
    store_reset();
    for (const auto& entry : std::filesystem::directory_iterator(work_dir())) std::filesystem::remove_all(entry);
    Reader in{data, size};
    std::size_t dbf_length = in.u16();
    std::size_t ndx_length = in.u16();
    const std::string dbf = work_dir() + "/T.DBF";
    const std::string ndx = work_dir() + "/T.NDX";
    write_file(dbf, in.bytes(dbf_length));
    write_file(ndx, in.bytes(ndx_length));

    std::vector<DbfField> fields;
    std::vector<std::vector<std::uint8_t>> records;
    {
        std::unique_ptr<DbfTable> table;
        if (DbfTable::open(dbf, table)) {
            fields = table->fields();
            std::int32_t count = std::min<std::int32_t>(table->record_count(), max_index_records);
            for (std::int32_t n = 1; n <= count; ++n) {
                std::vector<std::uint8_t> r(static_cast<std::size_t>(table->record_length()));
                if (table->read_record(n, r.data())) records.push_back(std::move(r));
            }
        }
    }
    try {
        table_kit_operations(in, dbf, ndx, fields);
    } catch (const ProgramExit&) {
        close_all_tables();
    }
    index_operations(in, ndx, fields, records);
    create_operations(in, work_dir() + "/C.NDX", fields, records);
    try {
        journal_operations(in, dbf, ndx, fields);
        planted_journal(in, dbf, ndx);
    } catch (const ProgramExit&) {
        end_table_set_work();
        close_all_tables();
    }
    return 0;
}
