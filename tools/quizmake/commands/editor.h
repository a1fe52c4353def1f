// The author's text editor, as crontab -e and git commit run it: a private
// temporary file, and the editor named by VISUAL or EDITOR run without a shell.
#pragma once

#include <string>
#include <vector>

// A file only its owner may read (mode 0600) in TMPDIR or /tmp, made with a
// name of its own so nothing already there is followed or overwritten, and
// removed when the object goes unless kept.
class PrivateTempFile {
public:
    // name_hint: a word for the name (letters and digits are kept); suffix such as ".csv".
    PrivateTempFile(const std::string& name_hint, const std::string& suffix);
    ~PrivateTempFile();
    PrivateTempFile(const PrivateTempFile&) = delete;
    PrivateTempFile& operator=(const PrivateTempFile&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Replaces the contents; the file must still be a plain file, not a link.
    bool write(const std::string& content) const;
    bool read(std::string& content) const;
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

// The editor's program and arguments: VISUAL, else EDITOR, split at blanks
// (no quotes, no shell); empty when neither is set.
std::vector<std::string> editor_from_environment();
// Splits a command at runs of blanks.
std::vector<std::string> split_at_blanks(const std::string& command);

// Runs the editor on the file and waits for it: VISUAL or EDITOR, else
// sensible-editor, else vi. While it runs, the terminal's interrupt and quit
// keys are the editor's alone. False, with the reason, when no editor could
// be started or it did not end with status 0.
bool run_editor(const std::string& file, std::string& error);
