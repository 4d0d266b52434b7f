// Fuzzes the manifest: a byte string of operations (set a free entry, set
// the registry key, add a pair) runs against File::Info and against a plain
// map that numbers pairs by rescanning every key. The numbering must agree,
// a new pair must never land on an existing key, and "info.dat" must be
// exactly the lines of the map. A map with an entry that canStore() refuses
// must be refused whole, with nothing handed to the writer, and the package
// must then keep its manifest.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "manifest/command_number.h"
#include "support/recording_dzip.h"
#include "vorn/vorn.h"

namespace {

// Splits the input into texts at a 0xFF byte; the first byte of each
// operation picks it.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool done() const { return at >= size; }
  std::uint8_t byte() { return done() ? 0 : data[at++]; }
  std::string text() {
    std::string out;
    while (!done() && data[at] != 0xFF) out += static_cast<char>(data[at++]);
    if (!done()) ++at;
    return out;
  }
};

// What "info.dat" must hold for the map: one "key:value" line per entry in
// key order, each ended by CR LF.
std::string manifestLines(const std::map<std::string, std::string>& entries) {
  std::string text;
  for (const auto& entry : entries) text += entry.first + ':' + entry.second + "\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using nimbo_core_library::vorn::File;
  vorn_testing::resetRecording();
  std::map<std::string, std::string> model;
  File package(File::Create, "fuzz.zip");
  File::Info& manifest = package.info();
  Reader in{data, size};
  for (int operations = 0; !in.done() && operations < 64; ++operations) {
    switch (in.byte() % 3) {
      case 0: {
        const std::string key = in.text();
        const std::string value = in.text();
        manifest[key] = value;
        model[key] = value;
        break;
      }
      case 1: {
        const std::string text = in.text();
        manifest.registryKey(text);
        model["registry-key"] = text;
        break;
      }
      default: {
        const std::string command = in.text();
        const std::string action = in.text();
        // The model rescans every key; the manifest keeps its number as it goes.
        std::string number = "0";
        for (const auto& entry : model) nimbo_core_library::vorn::raiseNextCommandNumber(entry.first, number);
        if (model.count("command" + number) != 0 || model.count("action" + number) != 0) std::abort();
        manifest.addCommand(command, action);
        model["command" + number] = command;
        model["action" + number] = action;
        break;
      }
    }
  }
  bool storable = true;
  for (const auto& entry : model) storable = storable && File::Info::canStore(entry.first, entry.second);
  const bool closed = package.close();
  const auto& calls = vorn_testing::recordedCalls();
  if (!storable) {
    // Refused before the writer runs; the same manifest is still there.
    if (closed || !calls.empty() || package.lastError().find("cannot be stored") == std::string::npos ||
        &package.info() != &manifest)
      std::abort();
    return 0;
  }
  if (!closed || !package.lastError().empty()) std::abort();
  if (calls.size() != 2 || !calls[1].listedFileReadable) std::abort();
  if (calls[1].listedFileBytes != manifestLines(model)) std::abort();
  return 0;
}
