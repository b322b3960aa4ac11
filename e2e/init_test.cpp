// `ploven init` as a user runs it: the built binary with a temporary home and
// configuration folder per device, against a real relay. Questions are
// answered through piped standard input, or on a pseudo-terminal where the
// passphrase must not echo.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/crypto/crypto.h"
#include "internal/json/json.h"
#include "internal/platform/platform.h"
#include "internal/relay/relay.h"
#include "internal/session/session.h"
#include "testing/hex.h"
#include "testing/process.h"
#include "testing/relay_fixture.h"

// initOnTerminal copies this environment for the child.
extern char** environ;

namespace ploven {
namespace {

using ploven::testing::RunResult;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kNext =
    "Next: `ploven push` to upload your sessions, or `ploven sync` for auto-sync.\n";
// Printed when the key from this device's passphrase does not open the stored sessions; init still
// keeps the configuration and exits 0.
const std::string kWarning =
    "\n"
    "Warning: This passphrase does NOT match your existing sessions.\n"
    "  Re-run `ploven init` with the passphrase you used when you first pushed.\n"
    "  The server can't recover it — your data is end-to-end encrypted.\n";
// Printed when the relay already holds key parameters for the account.
const std::string kFound = "Found existing account; reusing its key parameters.\n";

// One answer on the terminal: once `after` has been shown, type `line`; a
// hidden answer waits until the program has switched echo off.
struct Answer {
  // Text that must appear after everything the earlier answers matched before `line` is typed.
  std::string after;
  std::string line;
  bool hidden = false;
};

struct TermRun {
  // Stays -1 when forkpty fails or the child does not exit normally.
  int exit_code = -1;
  // Everything read from the terminal, including the carriage returns it adds.
  std::string shown;
};

// One device: its own home and configuration folder.
class Device {
 public:
  std::string cfgDir() const { return dir_.Sub("cfg"); }
  std::string keyPath() const { return dir_.Sub("cfg/key"); }

  // In initOnTerminal, a nullopt value removes the variable from the child's environment.
  std::map<std::string, std::optional<std::string>> env(
      const std::optional<std::string>& passphrase) const {
    return {{"HOME", dir_.Sub("home")},
            {"PLOVEN_CONFIG_DIR", cfgDir()},
            {"PLOVEN_PASSPHRASE", passphrase}};
  }

  // init with standard input from `input`, or from /dev/null when none.
  RunResult init(const std::vector<std::string>& flags,
                 const std::optional<std::string>& passphrase,
                 const std::optional<std::string>& input = std::nullopt) const {
    std::vector<std::string> args = {"init"};
    args.insert(args.end(), flags.begin(), flags.end());
    ploven::testing::RunOptions opts;
    opts.env = env(passphrase);
    if (input) {
      opts.stdin_data = *input;
    } else {
      opts.stdin_null = true;
    }
    return ploven::testing::Run(ploven::testing::PlovenBin(), args, opts);
  }

  // init on a pseudo-terminal, typing the answers in turn.
  TermRun initOnTerminal(const std::vector<Answer>& answers) const;

  // config.json decoded; an object with nothing in it when unreadable.
  json::Value config() const {
    Result<std::string> text = platform::ReadFile(dir_.Sub("cfg/config.json"));
    if (!text.ok()) return json::Value::MakeObject();
    Result<json::Value> v = json::Decode(*text);
    return v.ok() ? *v : json::Value::MakeObject();
  }
  std::string configText() const {
    Result<std::string> text = platform::ReadFile(dir_.Sub("cfg/config.json"));
    return text.ok() ? *text : "";
  }
  std::string configString(std::string_view key) const {
    json::Value v = config();
    return std::string(v.GetString(key));
  }
  std::string salt() const { return configString("salt"); }
  // Tests take the folder's absence as proof that init wrote nothing.
  bool configured() const { return platform::Stat(dir_.Sub("cfg")).ok(); }

  std::optional<crypto::Key> cachedKey() const {
    Result<std::string> bytes = platform::ReadFile(keyPath());
    // Only a file of exactly 32 bytes counts as a cached key.
    if (!bytes.ok() || bytes->size() != 32) return std::nullopt;
    crypto::Key k;
    std::copy(bytes->begin(), bytes->end(), k.begin());
    return k;
  }

 private:
  ploven::testing::TempDir dir_;
};

TermRun Device::initOnTerminal(const std::vector<Answer>& answers) const {
  std::string bin = ploven::testing::PlovenBin();
  std::vector<std::string> argv_s = {bin, "init"};
  std::vector<std::string> env_s;
  // Starts from the test's own environment, drops every variable the overrides name, and then adds
  // those that have a value. PLOVEN_PASSPHRASE is nullopt here, so the child has none and init
  // must ask.
  auto overrides = env(std::nullopt);
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (overrides.count(entry.substr(0, entry.find('='))) == 0) env_s.push_back(entry);
  }
  for (const auto& [name, value] : overrides) {
    if (value) env_s.push_back(name + "=" + *value);
  }
  std::vector<char*> argv, envp;
  // These pointers point into argv_s and env_s, which stay alive until execve.
  for (auto& s : argv_s) argv.push_back(s.data());
  for (auto& s : env_s) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  TermRun run;
  int master = -1;
  // forkpty gives the child a new terminal as its standard streams, and gives the parent the
  // master side to read from and type into.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    execve(bin.c_str(), argv.data(), envp.data());
    // Exit status 127 marks a failed execve.
    _exit(127);
  }
  // Reads what the terminal shows; false once the program has closed it or
  // has shown nothing for a minute (a question we did not expect).
  auto readSome = [&] {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return false;
    char buf[512];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    run.shown.append(buf, static_cast<size_t>(n));
    return true;
  };
  // seen moves past each matched prompt, so an answer never matches text from earlier in the
  // session.
  size_t seen = 0;
  for (const Answer& a : answers) {
    size_t at;
    while ((at = run.shown.find(a.after, seen)) == std::string::npos) {
      if (!readSome()) break;
    }
    // Stops typing when the expected text never appears; the output is still collected below.
    if (at == std::string::npos) break;
    seen = at + a.after.size();
    // Checks every millisecond for up to 60000 tries, about a minute, until ECHO is off. Typing
    // earlier would echo the secret, and MismatchedPassphrasesOnTerminal checks that this never
    // happens.
    for (int i = 0; a.hidden && i < 60000; ++i) {
      termios t{};
      if (tcgetattr(master, &t) != 0 || (t.c_lflag & ECHO) == 0) break;
      usleep(1000);
    }
    std::string typed = a.line + "\n";
    // A short write stops the answering.
    if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
  }
  // Drains the output until the program closes the terminal or stays silent for a minute, so the
  // last lines are captured before waitpid.
  while (readSome()) {
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Text as a terminal shows it: every line feed after a carriage return.
std::string onTerminal(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Adds the carriage return a terminal inserts before each line feed, so "a\nb" becomes
    // "a\r\nb".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

using ploven::testing::Hex;

std::string derivedHex(const std::string& passphrase, const std::string& salt_b64) {
  Result<std::string> salt = crypto::B64d(salt_b64);
  // A salt that does not decode yields text that is not hex, so the comparison fails instead of
  // crashing.
  return salt.ok() ? Hex(crypto::DeriveKey(passphrase, *salt)) : "bad salt";
}

class InitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { relay_ = new ploven::testing::RelayServer(); }
  static void TearDownTestSuite() {
    delete relay_;
    relay_ = nullptr;
  }

  // Every test has an account of its own on the shared relay.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    token_ = relay_->CreateToken(info->name());
  }

  std::string url() const { return relay_->url(); }
  relay::Client client() const { return relay::New(url(), token_); }

  std::string keyCachedLine(const Device& d) const {
    return "Key cached at " + d.keyPath() + " (mode 0600).\n";
  }
  std::string configuredLine(const std::string& device = config::DefaultDevice()) const {
    return "Configured. Device: " + device + "\n";
  }

  // Stores a session whose summary is sealed with `key`, as a push would.
  void storeSession(const std::string& id, const crypto::Key& key) {
    session::Meta m;
    m.SessionID = id;
    m.Source = "claude";
    m.Title = "session " + id;
    Result<crypto::Blob> meta =
        crypto::EncryptJSON([&](json::Writer& w) { session::WriteMeta(w, m); }, key);
    Result<crypto::Blob> chunk = crypto::Encrypt("hello", key);
    ASSERT_TRUE(meta.ok() && chunk.ok());
    relay::ReplaceBody body;
    body.Meta = *meta;
    body.ContentHash = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
    body.Size = 5;
    body.Device = "first";
    body.Chunks.push_back({*chunk, 5});
    Status s = client().ReplaceSession(id, body);
    ASSERT_TRUE(s.ok()) << s.error().message();
  }

  // The account's first device, set up with flags and PLOVEN_PASSPHRASE.
  void setUpFirst(const Device& d, const std::string& passphrase) {
    // The flags supply the address and token and the environment supplies the passphrase, so init
    // asks nothing.
    RunResult r = d.init({"--server", url(), "--token", token_}, passphrase);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  static ploven::testing::RelayServer* relay_;
  std::string token_;
};

ploven::testing::RelayServer* InitTest::relay_ = nullptr;

TEST_F(InitTest, NewAccountWithFlagsAsksNothing) {
  Device d;
  // Trailing slashes on --server are dropped before the address is stored, as the config text
  // below shows.
  RunResult r = d.init({"--server", url() + "//", "--token", token_}, "correct horse");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, keyCachedLine(d) + configuredLine() + kNext);

  const std::string salt = d.salt();
  EXPECT_EQ(salt.size(), 24u);
  // The exact file text: the keys in this order, two-space indent, and no final newline.
  EXPECT_EQ(d.configText(), "{\n  \"server_url\": \"" + url() + "\",\n  \"token\": \"" + token_ +
                                "\",\n  \"salt\": \"" + salt + "\",\n  \"device\": \"" +
                                config::DefaultDevice() + "\",\n  \"cache_key\": true\n}");
  ASSERT_TRUE(d.cachedKey().has_value());
  EXPECT_EQ(Hex(*d.cachedKey()), derivedHex("correct horse", salt));

  // The relay now holds the account's key parameters, with the same salt as the local config.
  Result<relay::KdfAnswer> kdf = client().GetKDF();
  ASSERT_TRUE(kdf.ok() && kdf->Params.has_value());
  EXPECT_EQ(kdf->Params->Salt, salt);
  EXPECT_EQ(kdf->Params->Opslimit, 2);
  EXPECT_EQ(kdf->Params->Memlimit, 67108864);
  EXPECT_EQ(kdf->Params->Alg, 2);
  EXPECT_EQ(kdf->Params->Keybytes, 32);
}

// The point of it all: two devices, one passphrase, one key.
TEST_F(InitTest, SecondDeviceJoinsExistingAccount) {
  Device first, second;
  setUpFirst(first, "shared secret");
  ASSERT_TRUE(first.cachedKey().has_value());
  // Sessions sealed with the first device's key give the second device something to check its
  // passphrase against.
  for (const char* id : {"s-1", "s-2", "s-3"}) storeSession(id, *first.cachedKey());

  RunResult r = second.init({"-s", url() + "/", "-t", token_}, "shared secret");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // The verify line counts the stored sessions, here 3.
  EXPECT_EQ(r.out, kFound + keyCachedLine(second) +
                       "Passphrase verified against your 3 existing session(s).\n" +
                       configuredLine() + kNext);
  EXPECT_EQ(second.salt(), first.salt());
  ASSERT_TRUE(second.cachedKey().has_value());
  EXPECT_EQ(Hex(*second.cachedKey()), Hex(*first.cachedKey()));
}

TEST_F(InitTest, ExistingAccountWithoutSessions) {
  Device first, second;
  setUpFirst(first, "pw");
  RunResult r = second.init({"--server", url(), "--token", token_}, "anything");
  EXPECT_EQ(r.exit_code, 0);
  // With no sessions there is nothing to verify, so no verify line appears, yet the account's salt
  // is reused.
  EXPECT_EQ(r.out, kFound + keyCachedLine(second) + configuredLine() + kNext);
  EXPECT_EQ(second.salt(), first.salt());
}

TEST_F(InitTest, WrongPassphraseWarnsButKeepsConfiguration) {
  Device first, second;
  setUpFirst(first, "right");
  storeSession("only", *first.cachedKey());

  RunResult r = second.init({"--server", url(), "--token", token_}, "wrong");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // No Configured or Next line follows the warning, yet the exit status is 0 and the key from the
  // wrong passphrase is cached.
  EXPECT_EQ(r.out, kFound + keyCachedLine(second) + kWarning);
  Result<relay::KdfAnswer> kdf = client().GetKDF();
  ASSERT_TRUE(kdf.ok() && kdf->Params.has_value());
  EXPECT_EQ(second.salt(), kdf->Params->Salt);
  ASSERT_TRUE(second.cachedKey().has_value());
  EXPECT_EQ(Hex(*second.cachedKey()), derivedHex("wrong", kdf->Params->Salt));
}

TEST_F(InitTest, NoCacheKeyRemovesKeyFile) {
  Device d;
  setUpFirst(d, "pw");
  ASSERT_TRUE(d.cachedKey().has_value());
  RunResult r = d.init({"--no-cache-key", "--server", url(), "--token", token_}, "pw");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // No key-cached line is printed, the existing key file is removed, and cache_key is stored as
  // false.
  EXPECT_EQ(r.out, kFound + configuredLine() + kNext);
  EXPECT_FALSE(platform::Stat(d.keyPath()).ok());
  const json::Value cfg = d.config();
  const json::Value* cache = cfg.Find("cache_key");
  ASSERT_TRUE(cache != nullptr && cache->is_bool());
  EXPECT_FALSE(cache->as_bool());
}

TEST_F(InitTest, LongFlagsWinOverShortOnes) {
  Device d;
  RunResult r = d.init(
      {"-s", "http://127.0.0.1:1", "--server", url(), "-t", "bogus", "--token", token_}, "pw");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(d.configString("server_url"), url());
  EXPECT_EQ(d.configString("token"), token_);
}

TEST_F(InitTest, CannotReachServer) {
  Device d;
  // The error shows the address with its trailing slashes already removed, and no configuration is
  // written.
  RunResult r = d.init({"--server", "http://127.0.0.1:1//", "--token", "x"}, "pw");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: cannot reach server at http://127.0.0.1:1: "));
  EXPECT_FALSE(d.configured());
}

// The relay answers health to anyone but refuses a token it does not know.
TEST_F(InitTest, ServerErrorFetchingKeyParams) {
  Device d;
  RunResult r = d.init({"--server", url(), "--token", "not-a-token"}, "pw");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: server error fetching key params: 401 Unauthorized: "));
  EXPECT_THAT(r.err, HasSubstr("invalid token"));
  EXPECT_FALSE(d.configured());
}

TEST_F(InitTest, NoConsoleAndNoPassphraseWritesNothing) {
  Device d;
  // With no passphrase and an empty stdin, the prompt is printed, the hidden read fails with the
  // console's error, and the relay still has no key parameters.
  RunResult r = d.init({"--server", url(), "--token", token_}, std::nullopt);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Passphrase: \n");
  EXPECT_EQ(r.err, "error: inappropriate ioctl for device\n");
  EXPECT_FALSE(d.configured());
  Result<relay::KdfAnswer> kdf = client().GetKDF();
  ASSERT_TRUE(kdf.ok());
  EXPECT_EQ(kdf->Status, 404);
}

// Answers from piped input: the typed address loses its trailing slashes;
// a re-run with empty answers keeps the stored address, token and device
// name, and never shows the token.
TEST_F(InitTest, AnswersOnStandardInputAndRerunKeepsStoredValues) {
  Device d;
  // The piped answers are the address with two slashes and then the token; the passphrase comes
  // from the environment, so only two questions are asked.
  RunResult r = d.init({}, "pw", url() + "//\n" + token_ + "\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Relay server URL [https://relay.invalid]: Auth token: " + keyCachedLine(d) +
                       configuredLine() + kNext);
  EXPECT_EQ(d.configString("server_url"), url());

  // A device renamed by hand keeps its name.
  std::string text = d.configText();
  const std::string device = "\"device\": \"" + config::DefaultDevice() + "\"";
  ASSERT_NE(text.find(device), std::string::npos);
  // Renames the device in the file by hand.
  text.replace(text.find(device), device.size(), "\"device\": \"my box\"");
  ASSERT_TRUE(platform::WriteFile(d.cfgDir() + "/config.json", text, 0600).ok());

  // The second answer is only spaces and a carriage return, yet it counts as empty, just like the
  // blank first line.
  r = d.init({}, "pw", "\n  \r\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The stored address is now the bracketed default.
  EXPECT_EQ(r.out, "Relay server URL [" + url() + "]: Auth token: " + kFound + keyCachedLine(d) +
                       configuredLine("my box") + kNext);
  EXPECT_EQ(d.configString("server_url"), url());
  EXPECT_EQ(d.configString("token"), token_);
  EXPECT_EQ(d.configString("device"), "my box");
}

// -h shows the flags in order and init goes on with its defaults: the
// built-in relay address, which nobody answers.
TEST_F(InitTest, FlagHelpThenBuiltInDefaultAddress) {
  Device d;
  RunResult r = d.init({"-h"}, "pw");
  // Exit status 1 comes from the unreachable default address, after the flag help has been
  // printed.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Relay server URL [https://relay.invalid]: Auth token: ");
  EXPECT_THAT(r.err, StartsWith("Usage of init:\n"
                                "  -no-cache-key\n"
                                "    \tDo not cache the derived key for unattended sync\n"
                                "  -s string\n"
                                "    \tRelay server URL (short)\n"
                                "  -server string\n"
                                "    \tRelay server URL\n"
                                "  -t string\n"
                                "    \tAuth token (short)\n"
                                "  -token string\n"
                                "    \tAuth token\n"
                                "error: cannot reach server at https://relay.invalid: "));
  EXPECT_FALSE(d.configured());
}

// A first run at a console: every question in order, the passphrase asked
// twice without echo; the empty passphrase is accepted.
TEST_F(InitTest, FirstRunOnTerminal) {
  Device d;
  TermRun run = d.initOnTerminal({{"Relay server URL [https://relay.invalid]: ", url()},
                                  {"Auth token: ", token_},
                                  {"Passphrase: ", "", true},
                                  {"Confirm passphrase: ", "", true}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.shown,
            onTerminal("Relay server URL [https://relay.invalid]: " + url() +
                       "\nAuth token: " + token_ + "\nPassphrase: \nConfirm passphrase: \n" +
                       keyCachedLine(d) + configuredLine() + kNext));
  ASSERT_TRUE(d.cachedKey().has_value());
  // The cached key equals the derivation from an empty passphrase and the stored salt.
  EXPECT_EQ(Hex(*d.cachedKey()), derivedHex("", d.salt()));
}

TEST_F(InitTest, MismatchedPassphrasesOnTerminal) {
  Device d;
  TermRun run = d.initOnTerminal({{"Relay server URL [https://relay.invalid]: ", url()},
                                  {"Auth token: ", token_},
                                  {"Passphrase: ", "typed~secret", true},
                                  {"Confirm passphrase: ", "other~secret", true}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.shown, HasSubstr(onTerminal("Passphrase: \nConfirm passphrase: \n"
                                              "error: passphrases do not match\n")));
  // Both answers were typed with echo off, so "secret", the part they share, never appears on
  // screen.
  EXPECT_THAT(run.shown, ::testing::Not(HasSubstr("secret")));
  EXPECT_FALSE(d.configured());
  Result<relay::KdfAnswer> kdf = client().GetKDF();
  ASSERT_TRUE(kdf.ok());
  // A 404 shows the relay never received key parameters for this account.
  EXPECT_EQ(kdf->Status, 404);
}

}  // namespace
}  // namespace ploven
