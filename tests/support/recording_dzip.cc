/*
 * Captures what each dzip_call() receives, then ends it with success or a prepared failure. dzip()
 * takes the same path with null settings. The record, its texts and the callback's result are
 * copied first, then the call joins the list, the hook runs, and only then is the outcome looked
 * up by index. All of this lives in unlocked globals, so prepare failures after resetRecording(),
 * which drops them.
 */
#include "support/recording_dzip.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace vorn_testing {

namespace {

struct Failure {
  int code;
  std::string reason;
};

std::vector<RecordedCall> calls;
std::map<std::size_t, Failure> failures;
std::string lastReason;
std::function<void(std::size_t)> hook;

std::string textOrEmpty(const char* text) { return text == nullptr ? "" : text; }

// Adds `line` to the file at `archive`, which an empty archive
// (DZIP_EMPTY_ARCHIVE) holds no line of.
void appendLine(const std::string& archive, const std::string& line) {
  std::string bytes;
  {
    // The inner scope closes the reader before the same file is truncated below; a missing file
    // simply reads as empty.
    std::ifstream in(archive, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (bytes == std::string(DZIP_EMPTY_ARCHIVE, DZIP_EMPTY_ARCHIVE_SIZE)) bytes.clear();
  std::ofstream out(archive, std::ios::binary | std::ios::trunc);
  out << bytes << line << '\n';
}

}  // namespace

const std::vector<RecordedCall>& recordedCalls() { return calls; }

void resetRecording() {
  calls.clear();
  failures.clear();
  lastReason.clear();
  hook = nullptr;
}

void duringEachCall(std::function<void(std::size_t index)> newHook) { hook = std::move(newHook); }

void failRecordedCall(std::size_t index, int code, const std::string& reason) {
  failures[index] = Failure{code, reason};
}

}  // namespace vorn_testing

extern "C" int dzip(ArchiveCommand* command) { return dzip_call(command, nullptr); }

extern "C" int dzip_call(ArchiveCommand* command, const dzip_call_settings* settings) {
  using namespace vorn_testing;
  RecordedCall call;
  if (settings != nullptr) {
    call.hadSettings = true;
    call.settings = *settings;
    call.shownName = textOrEmpty(settings->shown_name);
  }
  const auto* raw = reinterpret_cast<const std::uint8_t*>(command);
  call.bytes.assign(raw, raw + sizeof *command);
  std::memcpy(&call.record, command, sizeof *command);
  call.archiveName = textOrEmpty(command->archiveName);
  call.itemList = textOrEmpty(command->itemList);
  call.password = textOrEmpty(command->password);
  std::error_code ignored;
  // symlink_status() does not follow links, so a dangling link at the name counts as existing.
  call.archiveExisted =
      !call.archiveName.empty() && std::filesystem::symlink_status(call.archiveName, ignored).type() !=
                                       std::filesystem::file_type::not_found;
  if (!call.itemList.empty() && call.itemList[0] != '"') {
    std::ifstream in(call.itemList, std::ios::binary);
    call.listedFileReadable = static_cast<bool>(in);
    call.listedFileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (command->nameCallback != nullptr) {
    call.hadCallback = true;
    char name[DZIP_NAME_CAPACITY];
    // The filler exposes a callback that leaves out the terminator: "info.dat" written without one
    // is recorded as "info.daty-name". strnlen() keeps the read inside the buffer.
    std::memset(name, 'x', sizeof name);
    std::strcpy(name, "temporary-name");
    call.callbackResult = command->nameCallback(name, command->itemList);
    call.calledBackName.assign(name, strnlen(name, sizeof name));
  }
  const std::size_t index = calls.size();
  calls.push_back(call);
  // The hook finds its own call in recordedCalls(), while the archive still lacks this call's
  // line.
  if (hook) hook(index);
  const auto failure = failures.find(index);
  if (failure == failures.end()) {
    if (!call.archiveName.empty())
      appendLine(call.archiveName, call.hadCallback ? call.calledBackName : call.itemList);
    lastReason.clear();
    return 0;
  }
  // A failing call leaves the archive untouched.
  lastReason = failure->second.reason;
  return failure->second.code;
}

// The pointer holds only until lastReason next changes.
extern "C" const char* dzip_last_error(void) { return vorn_testing::lastReason.c_str(); }
