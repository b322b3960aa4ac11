// Connection handling under cpp-httplib's request parser. The library keeps
// reading requests from a connection after an answer that refused a body
// without reading it, taking that body for the next request; here an
// answer can end its connection instead. Idle kept-alive connections also
// end within a tenth of a second of a shutdown, not after their time-out.
#pragma once

#include <httplib.h>

#include <chrono>

namespace ploven::server {

// Ends the connection of the request being handled on this thread once its
// answer is sent.
void CloseConnectionAfterAnswer();

// When the request being handled on this thread started to arrive.
std::chrono::steady_clock::time_point RequestStart();

class ConnectionServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace ploven::server
