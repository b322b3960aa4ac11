// Decoder and encoder throughput on transcript-like input: one record with
// a large tool output (the multi-megabyte lines the decoder must take), and
// a run of small records.
#include <string>

#include <benchmark/benchmark.h>

#include "internal/json/json.h"

namespace {

std::string BigLine(size_t size) {
  std::string content;
  const std::string chunk =
      "line of tool output with \\\"quotes\\\", a tab\\t and caf\u00e9 \u2014 plus "
      "\\u00e9scapes and plain ASCII text that goes on for a while\\n";
  while (content.size() < size) content += chunk;
  return R"({"type":"user","cwd":"/home/dev/work","message":{"role":"user","content":[)"
         R"({"type":"tool_result","tool_use_id":"toolu_01","content":")" +
         content + R"("}]},"uuid":"a1f0c2d4-0001","timestamp":"2025-11-03T09:14:05.112Z"})";
}

// Every one of the `count` copies is the same record followed by '\n', and that includes the last
// one.
std::string SmallLines(size_t count) {
  std::string out;
  for (size_t k = 0; k < count; k++) {
    out += R"({"parentUuid":"a1f0c2d4-0001-4a6b-9c1d-5e7f8a9b0c01","isSidechain":false,)"
           R"("cwd":"/home/dev/work/acme_api.v2","type":"assistant","message":{"id":"msg_01",)"
           R"("content":[{"type":"text","text":"Done."}],"usage":{"input_tokens":4,)"
           R"("output_tokens":9,"cache_read_input_tokens":14210}},"timestamp":"2025-11-03"})";
    out += '\n';
  }
  return out;
}

void BM_DecodeBigLine(benchmark::State& state) {
  const std::string line = BigLine(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto v = ploven::json::Decode(line);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
// The two sizes are 1,048,576 and 16,777,216 bytes of content.
BENCHMARK(BM_DecodeBigLine)->Arg(1 << 20)->Arg(16 << 20);

void BM_DecodeSmallLines(benchmark::State& state) {
  const std::string text = SmallLines(1000);
  for (auto _ : state) {
    size_t at = 0;
    // Every record ends in '\n', so each find lands inside the text, and the loop ends when `at`
    // steps just past the final newline.
    while (at < text.size()) {
      const size_t nl = text.find('\n', at);
      auto v = ploven::json::Decode(std::string_view(text).substr(at, nl - at));
      benchmark::DoNotOptimize(v);
      at = nl + 1;
    }
  }
  // The count includes the newline separators, although Decode never sees them.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeSmallLines);

void BM_EncodeBigLine(benchmark::State& state) {
  const std::string line = BigLine(static_cast<size_t>(state.range(0)));
  // The value is decoded once, before the loop, so only Encode is timed.
  auto v = ploven::json::Decode(line);
  for (auto _ : state) {
    auto s = ploven::json::Encode(*v, {.escape_html = false});
    benchmark::DoNotOptimize(s);
  }
  // Throughput is measured against the size of the input line, not the size of the encoded output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_EncodeBigLine)->Arg(1 << 20)->Arg(16 << 20);

}  // namespace

BENCHMARK_MAIN();
