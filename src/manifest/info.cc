#include <fstream>
#include <string>

#include "archive/prepared_command.h"
#include "dzip/dzip.h"
#include "manifest/command_number.h"
#include "manifest/info_name_callback.h"
#include "manifest/manifest_text.h"
#include "platform/open_file.h"
#include "quillet/path.h"
#include "quillet/str.h"
#include "quillet/tempfile_allocator.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {

File::Info::Info() : nextNumber_("0") {}
File::Info::~Info() = default;

File::Info::Value File::Info::operator[](const std::string& key) { return Value(*this, key); }

void File::Info::set(const std::string& key, const std::string& value) {
  entries_[key] = value;
  raiseNextCommandNumber(key, nextNumber_);
}

void File::Info::registryKey(const std::string& text) { set("registry-key", text); }

void File::Info::addCommand(const std::string& command, const std::string& action) {
  const std::string number = nextNumber_;
  set(str() << "command" << number, command);
  set(str() << "action" << number, action);
}

bool File::Info::appendTo(const Path& archive) {
  TempfileAllocator allocator;
  const Path temporary = allocator.allocate();
  if (temporary.empty()) return false;

  // Binary, with the line ends already in the text, so the bytes are the
  // same on every platform. A manifest that could not be written completely
  // is not handed on: a truncated "info.dat" would be reported as a success.
  const std::string text = manifestText(entries_);
  // The stream takes the platform's form of the name (wide on Windows).
  std::ofstream out(vorn_platform::filesystemPath(temporary.text()),
                    std::ios::out | std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (out.fail()) return false;

  const std::string archiveName = archive.c_str();
  const std::string itemList = temporary.c_str();
  ArchiveCommand command;
  prepareAddItemsCommand(command, archiveName.c_str(), itemList.c_str());
  command.nameCallback = &infoNameCallback;
  return dzip(&command) == 0;
}

File::Info::Value::Value(Info& info, const std::string& key) : info_(info), key_(key) {}

File::Info::Value& File::Info::Value::operator=(const std::string& text) {
  info_.set(key_, text);
  return *this;
}

}  // namespace vorn
}  // namespace nimbo_core_library
