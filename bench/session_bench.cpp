// Summarising a transcript is on the path of every push of a changed file,
// and real transcripts reach hundreds of megabytes. This measures the two
// readers on generated ~200 MB files (mostly small lines, some tool outputs
// of several megabytes, a few lines with lone surrogates as real Claude Code
// transcripts have them) against reading and SHA-256 hashing the same bytes,
// which a push does anyway. The files are written to a temporary folder at
// start and removed at exit. Throughput is per CPU second: the development
// machine is shared, and wall time there measures the neighbours.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "internal/platform/platform.h"
#include "internal/session/readers.h"
#include "internal/session/session.h"

namespace {

using ploven::session::LineDecoding;

// 200u << 20 is 209,715,200 bytes. generate stops on the line that reaches or passes this, so each
// file ends up slightly larger.
constexpr size_t kFileSize = 200u << 20;

// Text shaped like source code or command output, JSON-escaped: line feeds,
// quotes, tabs, backslashes and some non-ASCII characters.
std::string escapedText(std::mt19937& rng, size_t size) {
  // The list includes JSON-escaped quotes and a backslash, plus raw multibyte UTF-8 sequences.
  // Picking these words at random is what puts escapes and non-ASCII bytes into the text.
  static const char* const kWords[] = {"return",      "const",
                                       "auto",        "if",
                                       "for",         "std::string",
                                       "value",       "result",
                                       "error",       "handle",
                                       "path",        "config",
                                       "=",           "==",
                                       "{",           "}",
                                       "(",           ")",
                                       ";",           "0",
                                       "42",          "nullptr",
                                       "\\\"x\\\"",   "\\\\",
                                       "caf\xC3\xA9", "\xE2\x80\x94",
                                       "size_t",      "->"};
  std::string out;
  out.reserve(size + 64);
  // Only whole lines are added, so the result can exceed `size` by up to one line.
  while (out.size() < size) {
    // Each line has zero to three two-space indents and 2 to 11 words.
    const int indent = static_cast<int>(rng() % 4);
    for (int i = 0; i < indent; i++) out += "  ";
    const int words = 2 + static_cast<int>(rng() % 10);
    for (int w = 0; w < words; w++) {
      out += kWords[rng() % std::size(kWords)];
      out += ' ';
    }
    // Every line ends with an escaped "\n" (a backslash followed by n, never a raw line feed),
    // which keeps the whole text inside one JSON string on one file line. About one line in eight
    // also gets an escaped tab and a comment.
    out += rng() % 8 == 0 ? "\\t// note\\n" : "\\n";
  }
  return out;
}

// A non-empty `big` always yields a tool_result carrying it. Otherwise rng() % 6 picks one of six
// shapes. The tail's timestamp seconds run from 10 to 59 as 10 + i % 50.
std::string claudeLine(std::mt19937& rng, size_t i, const std::string& big) {
  const std::string head = R"({"parentUuid":"a1f0c2d4-0001-4a6b-9c1d-5e7f8a9b0c01",)"
                           R"("isSidechain":false,"userType":"external",)"
                           R"("cwd":"/home/dev/work/acme_api.v2",)"
                           R"("sessionId":"5d0c3b7e-9a41-4f2e-b8c6-2e7a1f94d0c5",)"
                           R"("version":"2.0.37","gitBranch":"feature/orders-pagination",)";
  const std::string tail = R"(,"uuid":"a1f0c2d4-0002-4a6b-9c1d-5e7f8a9b0c02",)"
                           R"("timestamp":"2025-11-03T09:14:)" +
                           std::to_string(10 + i % 50) + R"(.112Z"})";
  if (!big.empty()) {
    return head +
           R"("type":"user","message":{"role":"user","content":[{"tool_use_id":"t1",)"
           R"("type":"tool_result","content":")" +
           big + R"("}]})" + tail;
  }
  switch (rng() % 6) {
    case 0:
      return head + R"("type":"user","message":{"role":"user","content":")" +
             escapedText(rng, 60 + rng() % 300) + R"("})" + tail;
    case 1:
      return head +
             R"("type":"assistant","message":{"id":"msg_01","type":"message",)"
             R"("role":"assistant","model":"claude-sonnet-4-5","content":[{"type":"text",)"
             R"("text":")" +
             escapedText(rng, 100 + rng() % 600) +
             R"("}],"usage":{"input_tokens":4,"output_tokens":9}})" + tail;
    case 2:
      return head +
             R"("type":"assistant","message":{"role":"assistant","content":[)"
             R"({"type":"tool_use","id":"toolu_01","name":"Edit","input":{"file_path":)"
             R"("/home/dev/work/acme_api.v2/app/routes/orders.py","old_string":")" +
             escapedText(rng, 200 + rng() % 800) + R"(","new_string":")" +
             escapedText(rng, 200 + rng() % 800) + R"("}}]})" + tail;
    // A lone surrogate appears only when the draw is 3 and i % 50 == 3, for example i = 53. Any
    // other line that draws 3 falls through to the ordinary tool result in case 4.
    case 3:
      // A tool output cut in the middle of an emoji: a lone surrogate.
      if (i % 50 == 3) {
        return head +
               R"("type":"user","message":{"role":"user","content":[)"
               R"({"type":"tool_result","content":")" +
               escapedText(rng, 2000) + R"(\ud83d"}]})" + tail;
      }
      [[fallthrough]];
    case 4:
      return head +
             R"("type":"user","message":{"role":"user","content":[)"
             R"({"type":"tool_result","tool_use_id":"toolu_01","content":")" +
             escapedText(rng, 500 + rng() % 4000) + R"("}]})" + tail;
    default:
      return head + R"("type":"system","subtype":"turn_duration","durationMs":)" +
             std::to_string(rng() % 100000) + tail;
  }
}

std::string codexLine(std::mt19937& rng, size_t i, const std::string& big) {
  const std::string ts =
      R"({"timestamp":"2025-05-07T08:11:)" + std::to_string(10 + i % 50) + R"(.481Z",)";
  if (i == 0) {
    return ts + R"("type":"session_meta","payload":{"id":"7f3e2a91-5c4b-4d8e-a1f0-3b6c9d2e8f47",)"
                R"("cwd":"/home/dev/src/ledger-svc","cli_version":"0.46.0",)"
                R"("git":{"branch":"fix/invoice-rounding"}}})";
  }
  if (!big.empty()) {
    return ts +
           R"("type":"response_item","payload":{"type":"function_call_output",)"
           R"("call_id":"call_01","output":")" +
           big + R"("}})";
  }
  switch (rng() % 6) {
    case 0:
      return ts +
             R"("type":"response_item","payload":{"type":"message","role":"user",)"
             R"("content":[{"type":"input_text","text":")" +
             escapedText(rng, 60 + rng() % 300) + R"("}]}})";
    case 1:
      return ts +
             R"("type":"response_item","payload":{"type":"message","role":"assistant",)"
             R"("content":[{"type":"output_text","text":")" +
             escapedText(rng, 100 + rng() % 600) + R"("}]}})";
    case 2:
      // The arguments field is itself JSON text, escaped inside a string.
      return ts + R"("type":"response_item","payload":{"type":"function_call","name":"shell",)"
                  R"("arguments":"{\"command\":[\"bash\",\"-lc\",\"make test\"]}","call_id":"c"}})";
    case 3:
      return ts +
             R"("type":"response_item","payload":{"type":"function_call_output",)"
             R"("call_id":"call_01","output":")" +
             escapedText(rng, 500 + rng() % 4000) + R"("}})";
    case 4:
      return ts + R"("type":"event_msg","payload":{"type":"token_count","info":{)"
                  R"("total_token_usage":{"input_tokens":24810,"cached_input_tokens":19200,)"
                  R"("output_tokens":1422,"total_tokens":26232}}}})";
    // The encrypted_content is 1,000 to 3,999 plain 'Q' bytes with no escapes, so it is a long
    // string with nothing to unescape.
    default:
      return ts +
             R"("type":"response_item","payload":{"type":"reasoning","summary":[],)"
             R"("encrypted_content":")" +
             std::string(1000 + rng() % 3000, 'Q') + R"("}})";
  }
}

// Writes ~kFileSize bytes of lines; about 40% of the bytes are in lines of
// 2-8 MB.
template <typename MakeLine>
std::string generate(const std::string& path, MakeLine make) {
  // std::mt19937's sequence is fixed by the standard, so seed 7 produces the same lines for a
  // given line maker on every run.
  std::mt19937 rng(7);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  size_t written = 0;
  // The loop ends after the line that takes `written` to kFileSize or beyond.
  for (size_t i = 0; written < kFileSize; i++) {
    std::string big;
    if (i % 2500 == 2499) big = escapedText(rng, (2u << 20) + rng() % (6u << 20));
    const std::string line = make(rng, i, big) + "\n";
    f.write(line.data(), static_cast<std::streamsize>(line.size()));
    written += line.size();
  }
  return path;
}

// Both files are created in the constructor and the folder is removed in the destructor. A single
// static instance therefore lives until the program exits.
struct Files {
  std::filesystem::path dir;
  std::string claude, codex;

  Files() {
    // The folder name carries a random number, so separate runs get separate folders.
    dir = std::filesystem::temp_directory_path() /
          ("ploven-session-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir / "p");
    claude = generate((dir / "p" / "s.jsonl").string(), claudeLine);
    codex = generate((dir / "rollout-x.jsonl").string(), codexLine);
  }
  ~Files() {
    std::error_code ec;
    // The error_code overload reports failure through `ec` instead of throwing from the
    // destructor.
    std::filesystem::remove_all(dir, ec);
  }
};

// The files are generated on the first call, which happens before the first benchmark's timed loop
// starts, so generation is never timed.
const Files& files() {
  static Files f;
  return f;
}

// 0 selects the Claude Code file, and any other value selects the Codex file.
const std::string& fileFor(int which) { return which == 0 ? files().claude : files().codex; }

// Bytes are iterations times the file's size on disk, read after the loop.
void setBytes(benchmark::State& state, const std::string& path) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_Summarise(benchmark::State& state) {
  const std::string& path = fileFor(static_cast<int>(state.range(0)));
  // A second argument of 0 selects kFast, and any other value selects kFullOnly.
  const auto mode = state.range(1) == 0 ? LineDecoding::kFast : LineDecoding::kFullOnly;
  for (auto _ : state) {
    ploven::session::Meta m = state.range(0) == 0 ? ploven::session::parseClaude(path, mode)
                                                  : ploven::session::parseCodex(path, mode);
    // A count of zero means the reader took nothing from the file, so the run is marked failed
    // rather than reported as fast.
    if (m.MessageCount == 0) state.SkipWithError("nothing counted");
    benchmark::DoNotOptimize(m);
  }
  setBytes(state, path);
}
// (file: 0 Claude Code, 1 Codex; decoding: 0 fast, 1 json::Decode only)
BENCHMARK(BM_Summarise)
    ->ArgNames({"codex", "full"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// What a push does with the same file anyway: read it and hash it.
void BM_ReadAndSha256(benchmark::State& state) {
  const std::string& path = fileFor(static_cast<int>(state.range(0)));
  // One 1 MiB buffer is reused for every read in every iteration.
  std::vector<char> buf(1 << 20);
  unsigned char digest[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    auto f = ploven::platform::ReadOnlyFile::Open(path);
    if (!f.ok()) {
      state.SkipWithError("open failed");
      break;
    }
    // A fresh digest context per iteration means its setup and teardown are part of each measured
    // pass.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (;;) {
      auto n = f->Read(buf.data(), buf.size());
      // Reading stops at end of file (0 bytes) or on a read error, and the digest is finished
      // either way.
      if (!n.ok() || *n == 0) break;
      EVP_DigestUpdate(ctx, buf.data(), *n);
    }
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(digest);
  }
  setBytes(state, path);
}
// Argument 0 is the Claude Code file and 1 is the Codex file, the same pair BM_Summarise reads.
BENCHMARK(BM_ReadAndSha256)->ArgName("codex")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
