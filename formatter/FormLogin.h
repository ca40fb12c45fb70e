#pragma once
// The weighing program's operator login (station/windows) as the formatter's
// login window: installed once at start, it is made over the frame when
// nobody is logged in, checks the operator's password and hands the ID on.
void InstallStationLogin();
