#pragma once
// The exports of the report libraries HXRpt9 and HXRpt10 (8-bit texts) and
// their wide builds HXRpt9u and HXRpt10u (UTF-16 texts), as callers look
// them up by name. Results: 1 success, 0 failure. Calling order for one
// report: Init, Setup, optionally Printer, Output, then (after a preview) any
// number of Size, then Close, DeInit.
//
//   int Init()        the engine is ready (1), or not (0)
//   int DeInit()      releases the engine; 1
//   int Setup(dbFile, dbPassword, dbPath, rptPath, wtLabel, wtUnit, wtDecimals,
//             wtDivision, dateType, timeType, viewerTop, flags)
//       keeps the set-up values and forgets the printer; 1. dbPath and
//       rptPath end with their folder separator; flags bit 0: point the
//       report's tables at dbPath + dbFile.
//   int Printer(name, driver, port)   the printer of the next Output; 1
//   int Output(rptFile, title, scope, mjrPrompt, mjrFld, mjrDesc, preview,
//              selection, andExisting, window)
//       opens rptPath + rptFile, fills it, runs it (the rows are read here)
//       and shows it in a viewer (control 234) inside `window` at viewerTop,
//       or prints it. 1 when previewed or printed; 0 when the report could
//       not be opened or run, the print failed, or Init was not called.
//       Parameters the report lacks a value for are asked of `window` with
//       kRptSettingValue ("{?C_NAME}") and kRptLanguageText ("{?S_NAME}"):
//       wParam points to NAME (8-bit, or UTF-16 in the wide build), the
//       answer points to the text (same width), copied at once; 0: no value.
//   int Size(cx, cy)  moves the viewer to the window's new client size; 1
//   int Close()       destroys the viewer and releases the report; 1
#include <cstdint>

inline constexpr unsigned kRptSettingValue = 0x0400 + 108;  // WM_USER+108
inline constexpr unsigned kRptLanguageText = 0x0400 + 115;  // WM_USER+115
inline constexpr int kRptViewerId = 234;

template <class Ch>
struct RptExports {
  using Init = int();
  using DeInit = int();
  using Setup = int(const Ch* dbFile, const Ch* dbPassword, const Ch* dbPath, const Ch* rptPath,
                    const Ch* wtLabel, int wtUnit, int wtDecimals, double wtDivision, int dateType,
                    int timeType, int viewerTop, int flags);
  using Printer = int(const Ch* name, const Ch* driver, const Ch* port);
  // window: the caller's window handle (platform::win::Handle::value).
  using Output = int(const Ch* rptFile, const Ch* title, const Ch* scope, const Ch* mjrPrompt,
                     const Ch* mjrFld, const Ch* mjrDesc, int preview, const Ch* selection,
                     int andExisting, std::uintptr_t window);
  using Size = int(int cx, int cy);
  using Close = int();
};
