#pragma once
// The views of the weighing program's modules, registered with the frame's
// commands (station/Commands.h) once at start.
void RegisterStationViews();
