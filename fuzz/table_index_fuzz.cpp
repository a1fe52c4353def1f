// libFuzzer target: arbitrary bytes opened as a table (.DBF) and an index
// (.NDX), then walked, sought and written, first through the table kit and
// then through the index module alone. Whatever the bytes, nothing may crash,
// read out of bounds or hang.
//
// Input layout:
//   0-1   length of the table image, least significant byte first
//   2-3   length of the index image
//   then  the table image, the index image (each cut to what is there)
//   rest  operations, one byte each plus the bytes they take as arguments
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/tables/dbf_table.h"
#include "platform/tables/ndx_index.h"
#include "platform/scripted_machine.h"
#include "platform/tables/table_kit.h"

namespace {

// How much one input may do, so that every run ends quickly.
constexpr int max_operations = 64;
constexpr int max_walk = 300;
constexpr int max_index_records = 40;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScriptedMachine scripted;  // a kit failure that would end the program throws instead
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
    return 0;
}
