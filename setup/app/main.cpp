// StationSetup: the configuration program.
#include "setup/ConfigSeams.h"

int main() {
  RegisterConfigTools();
  return 0;
}
