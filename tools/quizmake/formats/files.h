// Whole files read and written: the author's input files and the tool's own.
#pragma once

#include <cstddef>
#include <string>

// The whole contents of a file, or false.
bool read_file(const std::string& path, std::string& content);
bool write_file(const std::string& path, const std::string& content);
// An author's input file (questions, settings) whole, up to max_input_bytes:
// a larger one, or an endless one such as /dev/zero, is refused. False with
// the reason ("cannot be read", "is larger than ...").
constexpr std::size_t max_input_bytes = std::size_t{64} << 20;
bool read_input(const std::string& path, std::string& content, std::string& reason);

// Makes path holding content, whole or not at all (written beside it, synced,
// then given its name), and never in place of a file already there. False with
// the reason ("exists", "cannot be written").
bool write_new_file(const std::string& path, const std::string& content, std::string& reason);
