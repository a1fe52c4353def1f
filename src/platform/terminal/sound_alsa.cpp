#include "platform/terminal/sound_alsa.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned sample_rate = 48000;
// The device's whole buffer. A tone that ends has its buffered rest dropped,
// so this bounds only how late a tone can start, not how long it lasts.
constexpr unsigned buffer_us = 20000;
constexpr std::int16_t amplitude = 6000;  // well below full scale: a speaker beep, not an alarm
// How long sound_stop waits for the worker before leaving it to the process's end.
constexpr auto stop_patience = std::chrono::milliseconds(500);

struct Speaker {
    std::mutex lock;
    std::condition_variable changed;
    int hertz = 0;
    bool quit = false;
    bool running = false;  // the worker has not yet returned
    SoundState state = SoundState::off;
    std::thread worker;
};

// Never destroyed: a worker stuck in the driver at exit must not find it gone.
Speaker& speaker() {
    static Speaker* s = new Speaker;
    return *s;
}

// ALSA reports problems on standard error, which is the game's screen.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Playback starts as soon as one period is written, not when the buffer is full.
bool start_at_first_period(snd_pcm_t* pcm, snd_pcm_uframes_t period) {
    snd_pcm_sw_params_t* sw = nullptr;
    if (snd_pcm_sw_params_malloc(&sw) < 0) return false;
    bool ok = snd_pcm_sw_params_current(pcm, sw) == 0 &&
              snd_pcm_sw_params_set_start_threshold(pcm, sw, period) == 0 && snd_pcm_sw_params(pcm, sw) == 0;
    snd_pcm_sw_params_free(sw);
    return ok;
}

snd_pcm_t* open_device(snd_pcm_uframes_t& period) {
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking: a busy device means silence, not a stuck worker.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
    snd_pcm_uframes_t buffer = 0;
    bool ok = snd_pcm_nonblock(pcm, 0) == 0 &&
              snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sample_rate, 1,
                                 buffer_us) == 0 &&
              snd_pcm_get_params(pcm, &buffer, &period) == 0 && period > 0 && start_at_first_period(pcm, period);
    if (!ok) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

// Writes one period at a time while a tone is wanted; a write blocks for at
// most a period, so a change of tone is heard within a few milliseconds.
// Returns false when the device fails.
bool play_until_quit(snd_pcm_t* pcm, snd_pcm_uframes_t period) {
    using Clock = std::chrono::steady_clock;
    Speaker& s = speaker();
    std::vector<std::int16_t> samples(period);
    int phase = 0;
    bool sounding = false;
    Clock::time_point tone_start;
    long long frames_written = 0;
    for (;;) {
        int hertz;
        {
            std::unique_lock<std::mutex> held(s.lock);
            s.changed.wait(held, [&] { return s.quit || s.hertz > 0 || sounding; });
            if (s.quit) return true;
            hertz = s.hertz;
        }
        if (hertz <= 0) {
            // The tone has ended: what is still buffered must not lengthen it.
            snd_pcm_drop(pcm);
            snd_pcm_prepare(pcm);
            sounding = false;
            phase = 0;
            continue;
        }
        if (!sounding) {
            tone_start = Clock::now();
            frames_written = 0;
        }
        phase = square_wave(samples.data(), samples.size(), hertz, sample_rate, phase, amplitude);
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples.data(), period);
        if (written < 0 && snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return false;
        sounding = true;
        frames_written += static_cast<long long>(period);
        // A device that takes samples faster than it plays them (the null
        // device, some plugins) would let this loop spin: stay at most one
        // buffer ahead of the clock, waking early for a change of tone.
        auto ahead_until = tone_start + std::chrono::microseconds(frames_written * 1'000'000 / sample_rate - buffer_us);
        std::unique_lock<std::mutex> held(s.lock);
        s.changed.wait_until(held, ahead_until, [&] { return s.quit || s.hertz != hertz; });
    }
}

void run_speaker() {
    Speaker& s = speaker();
    snd_pcm_uframes_t period = 0;
    snd_pcm_t* pcm = open_device(period);
    {
        std::lock_guard<std::mutex> held(s.lock);
        s.state = pcm ? SoundState::playing : SoundState::silent;
    }
    bool healthy = pcm && play_until_quit(pcm, period);
    if (pcm) {
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
    }
    std::lock_guard<std::mutex> held(s.lock);
    if (!healthy) s.state = SoundState::silent;
    s.running = false;
    s.changed.notify_all();
}

}  // namespace

void sound_start() {
    Speaker& s = speaker();
    std::lock_guard<std::mutex> held(s.lock);
    if (s.running || s.worker.joinable()) return;
    snd_lib_error_set_handler(ignore_alsa_error);
    s.running = true;
    s.quit = false;
    s.hertz = 0;
    s.state = SoundState::opening;
    // Signals must reach the game thread, whose waits they interrupt; the
    // worker inherits a mask that blocks them all.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    s.worker = std::thread(run_speaker);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void sound_tone(int hertz) {
    Speaker& s = speaker();
    {
        std::lock_guard<std::mutex> held(s.lock);
        s.hertz = hertz > 0 ? hertz : 0;
    }
    s.changed.notify_all();
}

void sound_stop() {
    Speaker& s = speaker();
    std::unique_lock<std::mutex> held(s.lock);
    if (!s.worker.joinable()) return;
    s.quit = true;
    s.hertz = 0;
    s.changed.notify_all();
    bool done = s.changed.wait_for(held, stop_patience, [&] { return !s.running; });
    std::thread worker = std::move(s.worker);
    s.state = SoundState::off;
    held.unlock();
    if (done)
        worker.join();
    else
        worker.detach();  // stuck in the driver; the process's end takes it
}

SoundState sound_state() {
    Speaker& s = speaker();
    std::lock_guard<std::mutex> held(s.lock);
    return s.state;
}

int square_wave(std::int16_t* out, std::size_t count, int hertz, int rate, int phase, std::int16_t amplitude) {
    if (hertz <= 0 || rate <= 0 || 2L * hertz > rate) {
        for (std::size_t i = 0; i < count; ++i) out[i] = 0;
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = 2L * phase < rate ? amplitude : static_cast<std::int16_t>(-amplitude);
        phase += hertz;
        if (phase >= rate) phase -= rate;
    }
    return phase;
}
