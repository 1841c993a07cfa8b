// The names General MIDI gives its 128 programs and the keys of its percussion channel.
#pragma once

// Program 0..127; "?" outside.
const char* gmProgramName(int program);
// Key 35..81 of the percussion channel; nullptr for a key General MIDI gives no sound.
const char* gmDrumName(int key);
