// The program's short sounds (wave resources 144 on hover, 145 on click). Tests replace the player.
#pragma once

#include <cstdint>

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts the wave resource and returns at once; skipped, not queued, while a sound is playing.
    virtual void Play(uint32_t waveId) = 0;
    // Stops whatever is playing.
    virtual void Stop() = 0;
};

// The one in use: the real one (Qt Multimedia) unless a test has set another.
ISoundPlayer& SoundPlayer();
// Tests: null restores the real one. The caller keeps ownership.
void SetSoundPlayer(ISoundPlayer* player);
