// The file layer's held writes against a plain model of the file's bytes:
// thousands of writes, appends and cuts, read back through the layer while
// held, and what it hands over at the end laid over the file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/tables/table_file.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_back(const TableFile& file) {
    Bytes out(static_cast<std::size_t>(file.size()));
    EXPECT_EQ(file.read_at(0, out.data(), out.size()), static_cast<std::int64_t>(out.size()));
    return out;
}

// The held file as a commit writes it: the file's bytes up to `kept`, zeros
// beyond, the regions over them, cut or grown to `size`.
Bytes laid_over(const Bytes& on_disk, const HeldFile& f) {
    Bytes out(on_disk.begin(), on_disk.begin() + f.kept);
    out.resize(static_cast<std::size_t>(f.size), 0);
    for (const auto& [offset, bytes] : f.regions) std::copy(bytes.begin(), bytes.end(), out.begin() + offset);
    return out;
}

// Appends one after another (an import's records), writes over and after
// them, the header rewritten at each append, and cuts: what the layer shows
// is the model at every step, and what it hands over is regions that neither
// overlap nor touch.
TEST(TableFileTest, HeldWritesReadAsAModelOfTheFileAndHandOverWhole) {
    TempDir dir;
    const Bytes on_disk(300, 'o');
    {
        std::ofstream out(dir.file("T.DBF"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(on_disk.data()), static_cast<std::streamsize>(on_disk.size()));
    }
    std::unique_ptr<TableFile> file;
    ASSERT_TRUE(TableFile::open(dir.file("T.DBF"), FileAccess::write, file));
    ASSERT_TRUE(hold_table_writes());
    Bytes model = on_disk;
    std::mt19937 rng(7);
    for (int step = 0; step < 3000; ++step) {
        const int kind = static_cast<int>(rng() % 10);
        std::int64_t offset = 0;
        std::size_t length = 1 + rng() % 40;
        if (kind < 6) offset = static_cast<std::int64_t>(model.size());  // an append
        else if (kind < 8) length = 12;                                   // the header, at 0
        else if (kind < 9) offset = static_cast<std::int64_t>(rng() % (model.size() + 50));  // anywhere, past the end too
        else {
            const std::size_t cut = rng() % (model.size() + 1);
            ASSERT_TRUE(file->truncate(static_cast<std::int64_t>(cut)));
            model.resize(cut);
            continue;
        }
        Bytes bytes(length);
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>('a' + rng() % 26);
        ASSERT_TRUE(file->write_at(offset, bytes.data(), bytes.size()));
        if (model.size() < static_cast<std::size_t>(offset) + length) model.resize(static_cast<std::size_t>(offset) + length, 0);
        std::copy(bytes.begin(), bytes.end(), model.begin() + offset);
        if (step % 97 == 0) {
            ASSERT_EQ(read_back(*file), model) << "step " << step;
        }
    }
    EXPECT_EQ(read_back(*file), model);
    std::vector<HeldFile> held = take_held_writes();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(laid_over(on_disk, held[0]), model);
    std::int64_t end = -1;
    for (const auto& [offset, bytes] : held[0].regions) {
        EXPECT_GT(offset, end) << "regions overlap or touch";
        end = offset + static_cast<std::int64_t>(bytes.size());
    }
    for (HeldFile& f : held) f.release();
}

}  // namespace
