/*
 * Makes a scratch directory by trying up to 100 random names under parent and keeping the first
 * one that create_directory newly made. The destructor removes it and everything inside without
 * throwing.
 */
#include "temp_dir.h"

#include <random>
#include <stdexcept>

TempDir::TempDir(const std::filesystem::path& parent) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path p = parent / ("quiz-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}
