/*
 * Holds the one status line pointer, null until a line is installed.
 */
#include "common/core/StatusLine.h"

namespace {

IStatusLine* g_pStatusLine = nullptr;

}  // namespace

IStatusLine* StationStatusLine() { return g_pStatusLine; }

void SetStationStatusLine(IStatusLine* pLine) { g_pStatusLine = pLine; }
