#include "tool_machine.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/messages.h"
#include "platform/languages.h"
#include "platform/machine.h"

namespace {
[[noreturn]] void leave(int status, const std::string& message) {
    if (!message.empty()) tell(message);
    std::exit(status);
}

// The kit ends the program through the machine only when memory runs out; this
// one says so on standard error and leaves the terminal alone.
class ToolMachine : public Machine {
public:
    std::int64_t now_us() override {
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    }
    CalendarTime today() override { return system_today(); }
    void sleep_until_us(std::int64_t deadline_us) override {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(deadline_us)));
    }
    bool key_available() override { return false; }
    bool wait_for_key_until_us(std::int64_t deadline_us) override {
        sleep_until_us(deadline_us);
        return false;
    }
    void wait_for_key() override { leave(1, "no keyboard in the authoring tool"); }
    QueuedKey take_key() override { leave(1, "no keyboard in the authoring tool"); }
    void drop_keys() override {}
    void tone_on(int) override {}
    void tone_off() override {}
    void bell() override {}
    void show_screen() override {}
    [[noreturn]] void exit_program(int status, const std::string& message) override { leave(status, message); }
    // The languages and catalogs the game reads: a new set's title is in its players' language.
    std::vector<std::string> preferred_languages() override { return environment_languages(); }
    // The program sits in the build tree's tools/quizmake/.
    std::string message_catalog(const std::string& language) override {
        return program_message_catalog(language, "../../locale");
    }
};
}  // namespace

Machine& tool_machine() {
    static ToolMachine m;
    return m;
}

void use_tool_kit_handlers() {
    install_machine(&tool_machine());
    set_table_error_handler(tool_table_error);
}
