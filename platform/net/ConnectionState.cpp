/*
 * Gives fixed answers without asking the system or keeping any state.
 */
#include "platform/net/ConnectionState.h"

namespace platform::net {

bool isConnected() { return true; }

int attemptConnect() { return 0; }

bool autodialHangup() { return true; }

}  // namespace platform::net
