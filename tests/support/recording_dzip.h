// A stand-in for the archive writer's dzip() and dzip_call() that records
// every call, with the call's own settings, for tests of the package code. It writes no real archive: a call
// that succeeds appends one line to the file at the archive name (creating it), what that call added: the
// name callback's name where there is one, else the item list. So "\"a\"\ninfo.dat\n" is a package of "a"
// with its manifest.
#ifndef VORN_TESTS_SUPPORT_RECORDING_DZIP_H_
#define VORN_TESTS_SUPPORT_RECORDING_DZIP_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dzip/archive_command.h"
#include "dzip/dzip.h"

// On Windows the stand-in is a DLL of its own, since the package code
// imports dzip() from a DLL.
#if defined(_WIN32)
#if defined(DZIP_BUILDING)
#define RECORDING_DZIP_EXPORT __declspec(dllexport)
#else
#define RECORDING_DZIP_EXPORT __declspec(dllimport)
#endif
#else
#define RECORDING_DZIP_EXPORT
#endif

namespace vorn_testing {

struct RecordedCall {
  std::vector<std::uint8_t> bytes;  // the record as passed, byte by byte
  ArchiveCommand record;            // its fields; pointers are only compared with null
  std::string archiveName;          // copies of the texts, taken during the call
  std::string itemList;
  std::string password;
  bool hadCallback = false;
  std::string calledBackName;  // what the name callback left in the buffer
  int callbackResult = 0;
  bool listedFileReadable = false;  // for a bare path: the file, read during the call
  std::string listedFileBytes;
  bool archiveExisted = false;    // something was at the archive name when the call came
  bool hadSettings = false;       // through dzip_call(), with settings
  dzip_call_settings settings{};  // those settings; its hook may be called during the call
  std::string shownName;          // a copy of their shown_name ("" for none)
};

// Calls recorded since the last reset(), in order.
RECORDING_DZIP_EXPORT const std::vector<RecordedCall>& recordedCalls();

// Forgets the calls, makes every following call succeed, and drops the
// hook.
RECORDING_DZIP_EXPORT void resetRecording();

// Makes the call with this index (0 is the first after reset()) return
// `code`, with `reason` as dzip_last_error() gives it after that call.
RECORDING_DZIP_EXPORT void failRecordedCall(std::size_t index, int code, const std::string& reason = "");

// Runs `hook` inside every following call, with the call's index, after it
// is recorded and before it returns: to look at the disk while the writer
// is at work.
RECORDING_DZIP_EXPORT void duringEachCall(std::function<void(std::size_t index)> hook);

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_RECORDING_DZIP_H_
