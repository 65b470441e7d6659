#pragma once

#include <QString>

// The resource path of the short rattle played while the main window shakes:
// PCM, mono, 16 bits, 44100 samples per second (resources/shake.wav).
QString ShakeSoundResource();

// Starts the rattle and returns at once; where it cannot be played, the
// system's default beep sounds instead.
void PlayShakeSound();
