#include "platform/terminal/sound_alsa.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

TEST(SquareWaveTest, HalfACycleHighThenHalfLowAcrossCalls) {
    // 1000 Hz at 48000 samples a second: 24 samples up, 24 down.
    std::vector<std::int16_t> wave(72);
    int phase = square_wave(wave.data(), 30, 1000, 48000, 0, 100);
    phase = square_wave(wave.data() + 30, 42, 1000, 48000, phase, 100);  // goes on where the first stopped
    for (int i = 0; i < 72; ++i) EXPECT_EQ(wave[i], (i % 48) < 24 ? 100 : -100) << "sample " << i;
    EXPECT_EQ(phase, 24000);  // half a cycle into the next
}

TEST(SquareWaveTest, NoToneAndTonesTheRateCannotCarryAreSilent) {
    for (int hertz : {0, -5, 24001}) {
        std::vector<std::int16_t> wave(16, 7);
        EXPECT_EQ(square_wave(wave.data(), wave.size(), hertz, 48000, 12000, 100), 0);
        for (std::int16_t s : wave) EXPECT_EQ(s, 0) << hertz << " Hz";
    }
}

using namespace std::chrono_literals;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The speaker tells nobody when its device is open: its state is asked for
// until it is no longer opening, for as long as only a hang would take.
SoundState state_once_open() {
    auto start = std::chrono::steady_clock::now();
    while (sound_state() == SoundState::opening && std::chrono::steady_clock::now() - start < 30s)
        std::this_thread::sleep_for(1ms);
    return sound_state();
}

// The threads of this process: the speaker's worker among them while it runs.
std::size_t threads() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A machine whose sound set-up cannot be read stands for one without a device:
// the speaker falls silent and ALSA must not write on the screen.
TEST(SoundAlsaTest, AnUnusableDeviceMeansSilenceWithoutAWord) {
    ASSERT_EQ(setenv("ALSA_CONFIG_PATH", "/nonexistent/alsa.conf", 1), 0);
    testing::internal::CaptureStderr();
    sound_start();
    EXPECT_EQ(state_once_open(), SoundState::silent);
    sound_tone(440);  // a tone on a silent speaker is simply not heard
    sound_tone(0);
    sound_stop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sound_state(), SoundState::off);
    unsetenv("ALSA_CONFIG_PATH");
}

// ALSA's null device takes samples as fast as they come: the worker must pace
// itself by the clock rather than spin while a tone sounds.
TEST(SoundAlsaTest, APlayingToneCostsLittleCpuAndStopsPromptly) {
    auto dir = std::filesystem::temp_directory_path() / ("sound_alsa_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "asound.conf") << "pcm.!default {\n  type null\n}\n";
    ASSERT_EQ(setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1), 0);
    testing::internal::CaptureStderr();
    const std::size_t threads_before = threads();
    sound_start();
    EXPECT_EQ(state_once_open(), SoundState::playing);
    // The tones sound for 0.3 s of real time, the span whose cost is measured
    // (no event is waited for here).
    double cpu_before = cpu_seconds();
    sound_tone(440);
    std::this_thread::sleep_for(200ms);
    sound_tone(880);
    std::this_thread::sleep_for(100ms);
    sound_tone(0);
    double cpu = cpu_seconds() - cpu_before;
    sound_stop();
    // A worker that did not see the stop within its patience is left running.
    EXPECT_EQ(threads(), threads_before) << "the worker was not joined";
    EXPECT_LT(cpu, 0.1);  // spinning would take the whole 0.3 s
    EXPECT_EQ(sound_state(), SoundState::off);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    unsetenv("ALSA_CONFIG_PATH");
    std::filesystem::remove_all(dir);
}

}  // namespace
