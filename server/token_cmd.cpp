// `ploven-relay token create|list|revoke`: account and token administration
// on the data folder, also while a relay serves it (SQLite arbitrates; a
// new or revoked token counts from the next request).
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "internal/platform/platform.h"
#include "server/commands.h"
#include "server/flags.h"
#include "server/sqlite_store.h"
#include "server/token.h"

namespace ploven::server {
namespace {

// The only flag; the sub-command and its ACCOUNT or ID arrive as positional arguments.
const std::vector<FlagDef>& TokenFlags() {
  static const std::vector<FlagDef> defs = {
      {"data", "DIR",
       "data folder (default $XDG_DATA_HOME/ploven-relay or ~/.local/share/ploven-relay)"},
  };
  return defs;
}

constexpr const char* kTokenHelp =
    "Usage:\n"
    "  ploven-relay token create ACCOUNT [--data DIR]\n"
    "  ploven-relay token list [--data DIR]\n"
    "  ploven-relay token revoke ID [--data DIR]\n"
    "\n"
    "create makes the account if it is new and prints a fresh token once, alone\n"
    "on the last line; only its hash is stored. list shows accounts and token\n"
    "ids, never tokens. revoke ID removes a token; requests with it fail from\n"
    "then on.\n"
    "\n";

// Account names appear in listings and logs: keep them to a plain set.
bool ValidAccount(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  // Only ASCII letters, digits and . _ - @ pass; a space, a slash or any non-ASCII byte makes the
  // name invalid, and RunToken refuses it before touching the data folder.
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == '@';
    if (!ok) return false;
  }
  return true;
}

// The token is generated before the store is touched, so a failing random source stores nothing;
// only HashToken's digest reaches the store, and the plain token is printed alone on the last
// line, after the optional account notice.
int Create(Store& store, const std::string& account) {
  auto token = GenerateToken();
  if (!token) return Fail(token.error().message());
  auto added = store.AddToken(account, HashToken(*token));
  if (!added) return Fail(added.error().message());
  if (added->account_created) std::printf("Created account %s.\n", account.c_str());
  std::printf("Token %lld for account %s (shown only now; the relay keeps only its hash):\n%s\n",
              static_cast<long long>(added->id), account.c_str(), token->c_str());
  return 0;
}

int List(Store& store) {
  auto accounts = store.ListAccounts();
  if (!accounts) return Fail(accounts.error().message());
  // The header is the first row, so it counts toward the column widths.
  std::vector<std::array<std::string, 3>> rows = {{"ACCOUNT", "TOKEN ID", "CREATED"}};
  for (const AccountInfo& a : *accounts) {
    // An account without tokens still gets one row and so still shows in the listing.
    if (a.tokens.empty()) rows.push_back({a.name, "-", "(no tokens)"});
    for (const TokenInfo& t : a.tokens)
      rows.push_back({a.name, std::to_string(t.id), t.created_at});
  }
  size_t w0 = 0, w1 = 0;
  // Only the first two columns are padded; the third is last. With names "a" and "alice" and ids 3
  // and 12, the widths are 7 from "ACCOUNT" and 8 from "TOKEN ID".
  for (const auto& r : rows) w0 = std::max(w0, r[0].size()), w1 = std::max(w1, r[1].size());
  for (const auto& r : rows) {
    std::printf("%-*s  %-*s  %s\n", static_cast<int>(w0), r[0].c_str(), static_cast<int>(w1),
                r[1].c_str(), r[2].c_str());
  }
  return 0;
}

int Revoke(Store& store, const std::string& id_text) {
  int64_t id = 0;
  // from_chars accepts no leading whitespace or plus sign, and the end check refuses trailing
  // text, so "12x" is a usage error; id <= 0 refuses "0" and "-3", which parse.
  auto [end, ec] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
  if (ec != std::errc() || end != id_text.data() + id_text.size() || id <= 0) {
    return UsageError("token id must be a positive number, not \"" + id_text + "\"", "token");
  }
  auto account = store.RevokeToken(id);
  if (!account) return Fail(account.error().message());
  std::printf("Revoked token %lld of account %s.\n", static_cast<long long>(id), account->c_str());
  return 0;
}

}  // namespace

// Returns 0 on success, 1 through Fail when the data folder or store fails, and 2 through
// UsageError for bad arguments; all arguments are checked before the data folder is looked at.
int RunToken(const std::vector<std::string>& argv) {
  auto args = ParseArgs(argv, TokenFlags());
  if (!args) return UsageError(args.error().message(), "token");
  if (args->help) {
    std::printf("%s%s", kTokenHelp, FlagHelp(TokenFlags()).c_str());
    return 0;
  }
  const std::vector<std::string>& pos = args->positional;
  if (pos.empty()) return UsageError("token needs a sub-command: create, list or revoke", "token");
  const std::string& sub = pos[0];
  // Positional count including the sub-command: list takes nothing more, create and revoke one
  // argument each.
  size_t want = sub == "list" ? 1 : 2;
  if (sub != "create" && sub != "list" && sub != "revoke") {
    return UsageError("unknown token sub-command \"" + sub + "\"", "token");
  }
  // For example "token revoke" alone has one positional against two wanted.
  if (pos.size() < want) {
    return UsageError("token " + sub + " needs " + (sub == "create" ? "an ACCOUNT" : "an ID"),
                      "token");
  }
  // pos[want] is the first surplus argument: for "token list x" it is "x".
  if (pos.size() > want) return UsageError("unexpected argument \"" + pos[want] + "\"", "token");
  if (sub == "create" && !ValidAccount(pos[1])) {
    return UsageError("account names are 1 to 64 letters, digits and . _ - @", "token");
  }

  // An empty default means neither XDG_DATA_HOME nor a home folder was found.
  std::string data = args->Get("data", DefaultDataDir());
  if (data.empty()) return UsageError("no home folder to keep data in; pass --data DIR", "token");
  // Only create may make the folder, with mode 0700; list and revoke require relay.db to exist
  // already and fail with exit code 1 otherwise.
  if (sub == "create") {
    if (Status s = platform::MkdirAll(data, 0700); !s) return Fail(s.error().message());
  } else if (!platform::Stat(data + "/relay.db")) {
    return Fail("no relay data in " + data);
  }
  auto store = SqliteStore::Open(data);
  if (!store) return Fail(store.error().message());
  // **store unwraps the Result and then the unique_ptr; the SqliteStore is used through its Store
  // interface.
  if (sub == "create") return Create(**store, pos[1]);
  if (sub == "list") return List(**store);
  return Revoke(**store, pos[1]);
}

// XDG_DATA_HOME wins when set and non-empty; otherwise the folder lies under the home folder, and
// with no home the empty result makes RunToken ask for --data.
std::string DefaultDataDir() {
  std::string xdg = platform::GetenvOr("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg + "/ploven-relay";
  std::string home = platform::HomeDir();
  if (home.empty()) return "";
  return home + "/.local/share/ploven-relay";
}

int Fail(const std::string& msg) {
  std::fprintf(stderr, "ploven-relay: %s\n", msg.c_str());
  return 1;
}

// Exit code 2 separates bad usage from runtime failures, which Fail reports with 1; the hint names
// the command whose help shows the usage.
int UsageError(const std::string& msg, const std::string& command) {
  std::fprintf(stderr, "ploven-relay: %s\nRun 'ploven-relay %s --help' for usage.\n", msg.c_str(),
               command.c_str());
  return 2;
}

}  // namespace ploven::server
