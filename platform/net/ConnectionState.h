#pragma once
// Connection state of the machine: the stand-in for the dial-up (autodial)
// calls of the system. This machine reaches the network over its LAN, so it
// always counts as connected, a connection attempt succeeds at once and
// there is no dial-up line to hang up.
namespace platform::net {

// True when the machine is connected to a network (a LAN always is).
bool isConnected();
// Makes sure a connection is up: 0 on success, else an error code.
int attemptConnect();
// Hangs up an automatically dialled line; true when there was nothing to do
// or it was hung up.
bool autodialHangup();

}  // namespace platform::net
