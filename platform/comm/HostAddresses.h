#pragma once
#include <string>
#include <vector>

namespace platform::comm {

// The addresses of a host name (or an address text) as numeric texts, looked
// up on a worker thread for at most `timeoutMs`: empty when it does not
// resolve in that time.
std::vector<std::string> hostAddresses(const std::string& host, int timeoutMs);

}  // namespace platform::comm
