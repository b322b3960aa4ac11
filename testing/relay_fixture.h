// A real ploven-relay on a free loopback port with a temporary data folder
// and a fresh token, for tests that talk HTTP to it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/process.h"

namespace ploven::testing {

// Sends `request` byte for byte on a new connection to 127.0.0.1:port and
// returns everything the server answers until it closes the connection or
// `timeout_seconds` pass without data. For requests no well-behaved client
// sends, and for probing a server before trusting any client library.
std::string RawExchange(int port, std::string_view request, int timeout_seconds = 5);

class RelayServer {
 public:
  // Starts the relay and waits until /api/health answers. Aborts the test
  // process with a message when the relay does not come up.
  RelayServer();
  // The same, with more flags for `ploven-relay serve` (e.g. --max-body).
  explicit RelayServer(std::vector<std::string> extra_serve_args);
  ~RelayServer();  // stops the relay (SIGTERM, then SIGKILL)

  const std::string& url() const { return url_; }      // http://127.0.0.1:PORT
  const std::string& token() const { return token_; }  // account "test"
  const std::string& data_dir() const;
  const std::string& downloads_dir() const;

  int port() const { return port_; }
  // The relay's standard error (startup lines and the access log), kept
  // across restarts.
  std::string log_path() const;
  // SIGTERM, and waits for the relay to end; returns its exit status (-1
  // when it did not end by itself within 10 s and was killed). Start()
  // brings it back.
  int Stop();

  // A fresh token for another account (isolated from the first).
  std::string CreateToken(const std::string& account);

  // Kills the relay with SIGKILL; Start() brings it back on the same port
  // and data folder.
  void Kill();
  void Start();

 private:
  std::unique_ptr<TempDir> dir_;
  std::vector<std::string> extra_args_;
  std::string data_dir_;
  std::string downloads_dir_;
  std::string url_;
  std::string token_;
  int port_ = 0;
  int pid_ = -1;
};

}  // namespace ploven::testing
