#pragma once
// The build's character width: HXConfig keeps 8-bit (Windows-1252) texts in
// its record, HXConfigu (HXCONFIG_WIDE) UTF-16 ones. Windows show UTF-8.
#include <string>
#include <string_view>

#include "common/config/ConfigRecord.h"
#include "platform/sys/CodePage.h"

namespace hxconfig {

#ifdef HXCONFIG_WIDE
using Ch = char16_t;
inline constexpr char kRecordFile[] = "HALVIKU.CFG";
inline constexpr char kCaptureLibrary[] = "ZUVedEvou.dll";
inline std::u16string native(std::string_view utf8) { return platform::sys::utf8ToUtf16(utf8); }
inline std::string utf8(std::u16string_view text) { return platform::sys::utf16ToUtf8(text); }
#else
using Ch = char;
inline constexpr char kRecordFile[] = "HALVIK.CFG";
inline constexpr char kCaptureLibrary[] = "ZUVedEvo.dll";
inline std::string native(std::string_view utf8) { return platform::sys::utf8ToCp1252(utf8); }
inline std::string utf8(std::string_view text) { return platform::sys::cp1252ToUtf8(text); }
#endif

using Record = BasicConfigRecord<Ch>;
inline constexpr char kCaption[] = "Halvik";

// True when the UTF-8 text has the build's form unchanged (no invalid
// sequence; in the 8-bit build, no character outside Windows-1252).
inline bool storable(std::string_view text) { return utf8(native(text)) == text; }

}  // namespace hxconfig
