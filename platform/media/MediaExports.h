#pragma once
// The exports of the outside libraries the station loads by name: the DDE
// publisher ZARAR, the camera capture ZUVedEvo, the media player ZADoreZuv
// and the sound library REDev. Window arguments are window handle values of
// the window framework (0: none).
// The station looks every export up by name; these are the signatures both
// sides agree on. Our own stand-ins do nothing and return 0, except that
// REDev's Play hands a WAV file to a Debian sound player when one is
// installed.
#include <cstdint>

extern "C" {
// ZARAR
typedef int (*ZararInitDDE)(int instance, std::uint32_t window, const char* server, const char* client);
typedef int (*ZararDeInitDDE)(int instance);
typedef int (*ZararAddWtInfo)(int instance, int device, const char* item);
// state: motion, centre of zero, below zero, over capacity, no data (0/1), unit code, mode
typedef int (*ZararSetVal)(int instance, int device, double weight, const std::uint8_t* state);
typedef int (*ZararConnect)(int instance, int device, const char* topic);
typedef int (*ZararGetData)(int instance, int device, std::uint8_t* buffer, int capacity);
typedef int (*ZararPokeData)(int instance, int device, const std::uint8_t* bytes, int count);
// ZUVedEvo
// The notice the capture library posts to the window of its target after
// storing a picture there.
constexpr unsigned kWmMediaCaptured = 0x0400 + 380;
typedef int (*ZuvInit)(std::uint32_t window, int deviceMask, int instance);
// Where the next pictures go: the folder, the table number and item name of
// the file names, a caption, the window told of each picture.
typedef int (*ZuvSetPath)(const char* folder, int table, const char* name, const char* caption,
                          std::uint32_t window);
typedef int (*ZuvDeInit)();
typedef int (*ZuvCapture)(const char* folder, int number, const char* key, const char* label, int number2,
                          int camera, int kind);
// The names of the capture devices, each followed by a carriage return (13),
// the whole NUL-terminated, into a UTF-16 buffer of capacity characters
// (the callers pass 2048).
typedef int (*ZuvList)(char16_t* buffer, int capacity);
// ZADoreZuv
// The notice the player posts to the window given to Prepare on each change
// of its state; that window then calls Event.
constexpr unsigned kWmMediaEvent = 0x0400 + 13;
// Player states (what Event returns).
enum ZadState { ZadNone = 0, ZadPrepared = 1, ZadRunning = 2, ZadPaused = 3, ZadStopped = 4 };
typedef int (*ZadInit)(std::uint32_t window);
// Reads the file: its picture's or clip's width and height (0 for sound or
// a file it cannot read); 1 when it can show or play it.
typedef int (*ZadPrepare)(const char* path, int* width, int* height, std::uint32_t noticeWindow);
typedef int (*ZadPlay)(std::uint32_t window, int left, int top, int right, int bottom);
typedef int (*ZadMove)(int left, int top, int right, int bottom);
// Run, Pause, Stop, Close, Event, DeInit
typedef int (*ZadCall)();
// REDev
typedef int (*RedevInit)();
typedef int (*RedevPlay)(int slot, const char* wavFile, int count);
typedef int (*RedevSayNum)(int slot, char voice, double value);
}
