#pragma once
// The database tools of the configuration program: Test Field Types (398),
// Compare Database (399), Generate Field List (391), Repair Database (392)
// and Compact Database (393), run by the frame through the handlers that
// RegisterConfigTools() installs (with the device grid's maker).
//
// The reports go to the user's report folder (HtmlReports.h) and may then be
// opened in the browser. Repair and compaction close the station database,
// work on the file through common/records/DbMaintenance.h and open it
// again on every path. The frame checks the operator's level first.
#include "setup/ConfigSeams.h"

// True when `command` is one of the five tools; the tool has then run.
bool RunDbTool(int command, IConfigToolHost& host);
