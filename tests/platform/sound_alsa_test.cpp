#include "platform/sound_alsa.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

// A machine whose sound set-up cannot be read stands for one without a device:
// the speaker must fall silent at once and ALSA must not write on the screen.
TEST(SoundAlsaTest, AnUnusableDeviceMeansSilenceWithoutAWord) {
    ASSERT_EQ(setenv("ALSA_CONFIG_PATH", "/nonexistent/alsa.conf", 1), 0);
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    sound_start();
    while (sound_state() == SoundState::opening && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(sound_state(), SoundState::silent);
    sound_tone(440);  // a tone on a silent speaker is simply not heard
    sound_tone(0);
    sound_stop();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(sound_state(), SoundState::off);
    unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace
