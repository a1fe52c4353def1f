#include "platform/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <ctime>
#include <memory>

#include "platform/languages.h"
#include "platform/screen/screen.h"
#include "platform/terminal/sound_alsa.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_room.h"

namespace {

class RealMachine : public Machine {
public:
    // The window kit maps attributes for monochrome displays as it draws, so
    // it must know before the first window is drawn, long before the terminal
    // is taken over.
    RealMachine() {
        if (!terminal_shows_colours()) screen().monochrome = true;
    }

    std::int64_t now_us() override { return monotonic_us(); }

    CalendarTime today() override { return system_today(); }

    void sleep_until_us(std::int64_t deadline_us) override {
        show_screen();
        timespec deadline{static_cast<time_t>(deadline_us / 1'000'000), static_cast<long>(deadline_us % 1'000'000) * 1000};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            end_if_asked();
            show_screen();  // a change of the terminal's size interrupts too: redraw at once
        }
    }

    bool key_available() override {
        take_over();
        end_if_asked();
        read_keys();
        return !keys_.empty();
    }

    void wait_for_key() override {
        for (;;) {
            show_screen();
            if (!keys_.empty()) return;
            terminal_wait_input(-1);
        }
    }

    bool wait_for_key_until_us(std::int64_t deadline_us) override {
        for (;;) {
            show_screen();
            if (key_available()) return true;
            std::int64_t left_us = deadline_us - now_us();
            if (left_us <= 0) return false;
            terminal_wait_input(static_cast<int>((left_us + 999) / 1000));
        }
    }

    void drop_keys() override {
        take_over();
        terminal_read_keys(code_page());
        keys_.clear();
    }

    void tone_on(int hertz) override {
        sound_start();
        sound_tone(hertz);
    }

    void tone_off() override { sound_tone(0); }

    bool shows_every_letter() override { return terminal_shows_unicode(); }

    std::vector<std::string> preferred_languages() override { return environment_languages(); }
    // The program sits beside the build tree's locale/.
    std::string message_catalog(const std::string& language) override { return program_message_catalog(language, "locale"); }

    // The terminal's own bell: it needs no sound device and respects the
    // player's choice of an audible or visual bell.
    void bell() override {
        take_over();
        terminal_beep();
    }

    void show_screen() override {
        take_over();
        end_if_asked();
        read_keys();
        if (room_) room_->show(screen());
        while (!terminal_show(screen())) {
            // The terminal is too small to show the game: it waits until the
            // player makes it larger. Keys typed meanwhile are not answers.
            terminal_wait_input(-1);
            end_if_asked();
            terminal_read_keys(code_page());
        }
    }

    void set_display_options(bool synchronized_output, bool plain_renderer) override {
        terminal_set_options(synchronized_output, plain_renderer);
    }

    std::string open_room(const RoomRequest& request) override {
        TerminalRoom::Hooks hooks{[this](const QueuedKey& key) {
                                      keys_.push(key);
                                      terminal_wake();
                                  },
                                  [this] {
                                      room_changed_ = true;
                                      terminal_wake();
                                  }};
        auto room = std::make_unique<TerminalRoom>(request, std::move(hooks));
        std::string problem = room->start();
        if (problem.empty()) room_ = std::move(room);
        return problem;
    }
    bool has_room() override { return room_ != nullptr; }
    RoomSign room_sign() override { return room_ ? room_->sign() : RoomSign{}; }
    std::vector<RoomSeat> room_seats() override {
        room_changed_ = false;  // before the look: a change during it is seen by the next wait
        return room_ ? room_->seats(code_page()) : std::vector<RoomSeat>{};
    }
    void wait_for_key_or_room() override {
        for (;;) {
            show_screen();
            if (!keys_.empty() || room_changed_) return;
            terminal_wait_input(-1);
        }
    }
    bool seat_at_host(const std::string& name) override { return room_ && room_->seat_at_host(name, code_page()); }
    void free_room_seat(int seat) override {
        if (room_) room_->free_seat(seat);
    }
    void drop_away_phones() override {
        if (room_) room_->drop_away_phones();
    }
    bool room_codes_guessed() override { return room_ && room_->codes_guessed(); }
    void new_room_code() override {
        if (room_) room_->new_code();
    }
    void close_room_seats() override {
        if (room_) room_->close_seats();
    }
    void set_active_seat(int seat) override { active_seat_ = seat; }
    void expect_input(InputKind kind) override {
        if (room_) room_->host_waits(kind, active_seat_);
    }
    bool active_phone_away() override { return room_ && room_->active_phone_away(); }

    [[noreturn]] void exit_program(int status, const std::string& message) override {
        room_.reset();  // the phones are let go before the terminal is given back
        sound_stop();
        terminal_stop();
        if (!message.empty()) {
            std::fputs(message.c_str(), stderr);
            if (message.back() != '\n') std::fputc('\n', stderr);
        }
        std::exit(status);
    }

private:
    // The terminal is taken over only when the game first shows something or
    // asks for a key, so that a program that ends before (the usage message)
    // leaves it alone. The sound device is opened then too, well before the
    // first tone, on its own thread.
    void take_over() {
        if (taken_over_) return;
        taken_over_ = true;
        std::string problem = terminal_start();
        if (!problem.empty()) exit_program(1, problem);
        sound_start();
    }

    // A signal asked the program to end: the terminal is given back and the
    // program ends with the shell's status for that signal.
    void end_if_asked() {
        if (int sig = terminal_quit_signal()) exit_program(128 + sig, {});
    }

    // The terminal's keys join the queue as they are read; the phones' are
    // pushed by the room's server as they come.
    void read_keys() {
        for (Keystroke k : terminal_read_keys(code_page())) keys_.push({k, {}});
    }

    bool taken_over_ = false;
    std::atomic<bool> room_changed_ = false;
    std::unique_ptr<TerminalRoom> room_;
    int active_seat_ = -1;
};

}  // namespace

// The one real machine of the process, created on first use. The terminal is
// taken over only when the screen is first shown or a key is first asked for,
// so a program that ends before that (the usage message) never touches it.
Machine& default_machine() {
    static RealMachine m;
    return m;
}
