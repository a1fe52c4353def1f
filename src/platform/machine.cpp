/*
 * Holds the shared machinery behind the machine seam. KeyQueue takes its mutex for each single
 * operation. Machine::take_key and peek_key wait for a key first and then read the queue.
 * machine() returns an installed machine or the default one. Exit hooks are registered once each
 * and run newest first before the machine ends the program.
 */
#include "platform/machine.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

void KeyQueue::push(const QueuedKey& key) {
    const std::lock_guard lock(mutex_);
    keys_.push_back(key);
}

bool KeyQueue::empty() const {
    const std::lock_guard lock(mutex_);
    return keys_.empty();
}

std::size_t KeyQueue::size() const {
    const std::lock_guard lock(mutex_);
    return keys_.size();
}

QueuedKey KeyQueue::front() const {
    const std::lock_guard lock(mutex_);
    return keys_.front();
}

QueuedKey KeyQueue::take() {
    const std::lock_guard lock(mutex_);
    // Reading and popping under one lock keeps a pushing thread from slipping between the two
    // steps.
    const QueuedKey key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyQueue::clear() {
    const std::lock_guard lock(mutex_);
    keys_.clear();
}

QueuedKey Machine::take_key() {
    // wait_for_key returns only once a key waits, which meets take's non-empty precondition.
    wait_for_key();
    return keys_.take();
}

QueuedKey Machine::peek_key() {
    wait_for_key();
    return keys_.front();
}

const char* input_kind_name(InputKind kind) {
    switch (kind) {
    case InputKind::none: return "none";
    case InputKind::any_key: return "any_key";
    case InputKind::player_count: return "player_count";
    case InputKind::name: return "name";
    case InputKind::yes_no: return "yes_no";
    case InputKind::turn: return "turn";
    case InputKind::answer: return "answer";
    case InputKind::after_miss: return "after_miss";
    }
    // Reached only for a value outside the listed enumerators.
    return "none";
}

CalendarTime system_today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

namespace {
Machine* installed = nullptr;

std::vector<void (*)()>& exit_hooks() {
    // A function-local static exists before any hook registers, even one registered during static
    // initialisation.
    static std::vector<void (*)()> hooks;
    return hooks;
}
}  // namespace

Machine& machine() { return installed ? *installed : default_machine(); }

void install_machine(Machine* m) { installed = m; }

void at_program_exit(void (*hook)()) {
    auto& hooks = exit_hooks();
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void program_exit(int status, const std::string& message) {
    // Newest first: a kit registered later may stand on one registered before.
    const std::vector<void (*)()> hooks = exit_hooks();
    for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook) (*hook)();
    machine().exit_program(status, message);
    std::abort();  // an exit that came back is a broken machine
}
