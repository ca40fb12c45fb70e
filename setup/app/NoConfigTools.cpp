// Linked into the program when the tools library is not built: no grid, no
// tool handlers.
#include "setup/ConfigSeams.h"

void RegisterConfigTools() {}
