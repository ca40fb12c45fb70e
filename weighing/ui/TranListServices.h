#pragma once
// The weighing core's services to the maintenance lists and the record edit
// window (IListServices of common/lists): voids, reprints and edits of
// transactions through the transaction engine with its output, the weight
// log of vehicles, the current scale's weight from the header, and sounds.
#include <functional>

class CHdrWindow;
class CDevList;

// Installs the services (SetListServices) once at start. `header` and
// `devices` give the main window's header and device list when a call needs
// them (either may give null, or be empty): the header for the scale's
// weight and the operator stamped on reprints, the devices for "DEVn"
// ticket printers and ASCII destinations. Called again with nothing when
// the main window goes, so that nothing refers to it.
void InstallListServices(std::function<CHdrWindow*()> header = {}, std::function<CDevList*()> devices = {});
