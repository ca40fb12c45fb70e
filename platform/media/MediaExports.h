#pragma once
// The exports of the outside libraries the station loads by name: the DDE
// publisher ZARAR, the camera capture ZUVedEvo and the sound library REDev.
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
typedef int (*ZuvCapture)(const char* folder, int number, const char* key, const char* label, int number2,
                          int camera, int kind);
// The names of the capture devices, each followed by a carriage return (13),
// the whole NUL-terminated, into a UTF-16 buffer of capacity characters
// (the callers pass 2048).
typedef int (*ZuvList)(char16_t* buffer, int capacity);
// REDev
typedef int (*RedevInit)();
typedef int (*RedevPlay)(int slot, const char* wavFile, int count);
typedef int (*RedevSayNum)(int slot, char voice, double value);
}
