#include "support/recording_dzip.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "dzip/dzip.h"

namespace vorn_testing {

namespace {

struct Failure {
  int code;
  std::string reason;
};

std::vector<RecordedCall> calls;
std::map<std::size_t, Failure> failures;
std::string lastReason;

std::string textOrEmpty(const char* text) { return text == nullptr ? "" : text; }

}  // namespace

const std::vector<RecordedCall>& recordedCalls() { return calls; }

void resetRecording() {
  calls.clear();
  failures.clear();
  lastReason.clear();
}

void failRecordedCall(std::size_t index, int code, const std::string& reason) {
  failures[index] = Failure{code, reason};
}

}  // namespace vorn_testing

extern "C" int dzip(ArchiveCommand* command) {
  using namespace vorn_testing;
  RecordedCall call;
  const auto* raw = reinterpret_cast<const std::uint8_t*>(command);
  call.bytes.assign(raw, raw + sizeof *command);
  std::memcpy(&call.record, command, sizeof *command);
  call.archiveName = textOrEmpty(command->archiveName);
  call.itemList = textOrEmpty(command->itemList);
  call.password = textOrEmpty(command->password);
  if (!call.itemList.empty() && call.itemList[0] != '"') {
    std::ifstream in(call.itemList, std::ios::binary);
    call.listedFileReadable = static_cast<bool>(in);
    call.listedFileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (command->nameCallback != nullptr) {
    call.hadCallback = true;
    char name[DZIP_NAME_CAPACITY];
    std::memset(name, 'x', sizeof name);
    std::strcpy(name, "temporary-name");
    call.callbackResult = command->nameCallback(name, command->itemList);
    call.calledBackName.assign(name, strnlen(name, sizeof name));
  }
  const std::size_t index = calls.size();
  calls.push_back(call);
  const auto failure = failures.find(index);
  if (failure == failures.end()) {
    lastReason.clear();
    return 0;
  }
  lastReason = failure->second.reason;
  return failure->second.code;
}

extern "C" const char* dzip_last_error(void) { return vorn_testing::lastReason.c_str(); }
