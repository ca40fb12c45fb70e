#pragma once
// The configuration report: the settings, the devices of every workstation,
// the operators and their profiles (never a password), printed through the
// report library with the built-in report _CFGPRT.RPT.
namespace platform::dao {
class Database;
}
namespace platform::win {
class Window;
}

// Prints the report on the settings' report printer (RPTPRT), else on the
// report's own; false when it could not be printed (said in a message).
bool PrintConfigReport(platform::win::Window& frame, platform::dao::Database& db);
