#pragma once
// Small media files made by the tests themselves: a PCM WAV of a given
// length, an uncompressed AVI, a GIF, and the start of a JPEG (its frame
// header, for the size); and a window that keeps a media surface's notices.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace mediafiles {

// The notice the tests have surfaces post, and a top-level window keeping
// the states it carried.
constexpr unsigned kNotice = platform::win::WM_USER + 13;
class Listener : public platform::win::Window {
 public:
  Listener() { platform::win::MessageMap<Listener>(this).on(kNotice, &Listener::onNotice); }
  std::vector<int> states;

 private:
  platform::win::LResult onNotice(platform::win::Message& m) {
    states.push_back(static_cast<int>(m.wParam));
    return 0;
  }
};

inline void Put16(std::string& d, std::uint32_t v) {
  d += static_cast<char>(v & 0xFF);
  d += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& d, std::uint32_t v) {
  Put16(d, v & 0xFFFF);
  Put16(d, v >> 16);
}
// A RIFF chunk: four-character id, little-endian size, body, pad byte.
inline std::string Chunk(const char* id, const std::string& body) {
  std::string d(id, 4);
  Put32(d, static_cast<std::uint32_t>(body.size()));
  d += body;
  if (body.size() & 1) d += '\0';
  return d;
}
inline std::string List(const char* kind, const std::string& body) { return Chunk("LIST", std::string(kind, 4) + body); }

// Mono 16-bit PCM at 8000 Hz, `ms` long: a quiet square wave.
inline std::string Wav(int ms) {
  std::string fmt;
  Put16(fmt, 1);
  Put16(fmt, 1);
  Put32(fmt, 8000);
  Put32(fmt, 16000);
  Put16(fmt, 2);
  Put16(fmt, 16);
  std::string samples;
  for (int i = 0; i < ms * 8; ++i) Put16(samples, (i / 20) % 2 ? 0x0400 : 0xFC00);
  return Chunk("RIFF", "WAVE" + Chunk("fmt ", fmt) + Chunk("data", samples));
}

// An AVI of uncompressed 24-bit frames, `frames` at `fps`: each frame one
// colour, stepping from red to blue.
inline std::string Avi(int width, int height, int frames, int fps) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  const std::uint32_t frameBytes = stride * static_cast<std::uint32_t>(height);
  std::string avih;
  Put32(avih, 1000000 / fps);
  Put32(avih, frameBytes * fps);
  Put32(avih, 0);
  Put32(avih, 0x10);  // has an index
  Put32(avih, frames);
  Put32(avih, 0);
  Put32(avih, 1);
  Put32(avih, frameBytes);
  Put32(avih, width);
  Put32(avih, height);
  for (int i = 0; i < 4; ++i) Put32(avih, 0);
  std::string strh = "vidsDIB ";
  Put32(strh, 0);
  Put16(strh, 0);
  Put16(strh, 0);
  Put32(strh, 0);
  Put32(strh, 1);
  Put32(strh, fps);
  Put32(strh, 0);
  Put32(strh, frames);
  Put32(strh, frameBytes);
  Put32(strh, 0xFFFFFFFF);
  Put32(strh, 0);
  Put16(strh, 0);
  Put16(strh, 0);
  Put16(strh, width);
  Put16(strh, height);
  std::string strf;
  Put32(strf, 40);
  Put32(strf, width);
  Put32(strf, height);
  Put16(strf, 1);
  Put16(strf, 24);
  Put32(strf, 0);
  Put32(strf, frameBytes);
  for (int i = 0; i < 4; ++i) Put32(strf, 0);
  std::string movi, idx;
  std::uint32_t offset = 4;  // from the 'movi' id
  for (int f = 0; f < frames; ++f) {
    std::string px;
    const int red = 255 - 255 * f / (frames > 1 ? frames - 1 : 1);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        px += static_cast<char>(255 - red);  // B
        px += '\0';                          // G
        px += static_cast<char>(red);        // R
      }
      px.append(stride - static_cast<std::uint32_t>(width) * 3, '\0');
    }
    movi += Chunk("00db", px);
    idx += "00db";
    Put32(idx, 0x10);  // key frame
    Put32(idx, offset);
    Put32(idx, frameBytes);
    offset += 8 + frameBytes + (frameBytes & 1);
  }
  const std::string hdrl = List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
  return Chunk("RIFF", "AVI " + hdrl + List("movi", movi) + Chunk("idx1", idx));
}

// A GIF of width by height in two colours (red left half, blue right). The
// codes stay three bits wide: a clear code before every pixel keeps the
// decoder's table empty.
inline std::string Gif(int width, int height) {
  std::string d = "GIF89a";
  Put16(d, width);
  Put16(d, height);
  d += static_cast<char>(0x81);  // global table of 4 colours
  d += '\0';
  d += '\0';
  d += std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00\x00\x00\x00\x00", 12);
  d += ',';
  Put16(d, 0);
  Put16(d, 0);
  Put16(d, width);
  Put16(d, height);
  d += '\0';
  d += '\x02';  // minimum code size
  std::string bytes;
  std::uint32_t acc = 0;
  int bits = 0;
  auto code = [&](std::uint32_t c) {
    acc |= c << bits;
    bits += 3;
    while (bits >= 8) {
      bytes += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      code(4);
      code(x < width / 2 ? 0 : 1);
    }
  code(5);
  if (bits > 0) bytes += static_cast<char>(acc & 0xFF);
  for (std::size_t at = 0; at < bytes.size(); at += 255) {
    const std::string block = bytes.substr(at, 255);
    d += static_cast<char>(block.size());
    d += block;
  }
  d += '\0';
  d += ';';
  return d;
}

// The first bytes of a baseline JPEG of width by height: start, an APP0
// block, the frame header (no picture data follows).
inline std::string JpegHead(int width, int height) {
  std::string d = "\xFF\xD8\xFF\xE0";
  d += std::string("\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 16);
  d += "\xFF\xC0";
  d += std::string("\x00\x0B\x08", 3);
  d += static_cast<char>(height >> 8);
  d += static_cast<char>(height & 0xFF);
  d += static_cast<char>(width >> 8);
  d += static_cast<char>(width & 0xFF);
  d += std::string("\x01\x01\x11\x00", 4);
  return d;
}

inline void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace mediafiles
