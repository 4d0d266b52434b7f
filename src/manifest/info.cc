#include <cerrno>
#include <cstdio>
#include <string>

#include "manifest/command_number.h"
#include "manifest/manifest_text.h"
#include "platform/error_text.h"
#include "platform/open_file.h"
#include "platform/printable_text.h"
#include "quillet/path.h"
#include "quillet/str.h"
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

bool File::Info::canStore(const std::string& key, const std::string& value) noexcept {
  return whyNotStorable(key, value) == nullptr;
}

bool File::Info::storable(std::string& reason) const {
  for (const auto& entry : entries_) {
    if (const char* why = whyNotStorable(entry.first, entry.second)) {
      reason = "the manifest entry " + vorn_platform::quoted(entry.first) + " cannot be stored: " + why;
      return false;
    }
  }
  return true;
}

bool File::Info::writeTo(const Path& file, std::string& reason) const {
  // Binary, with the line ends already in the text, so the bytes are the
  // same on every platform. A manifest that could not be written completely
  // is not handed on: a truncated "info.dat" would be reported as a success.
  // Opened by the platform's form of the name (wide on Windows).
  std::FILE* out = vorn_platform::openFile(file.text(), "wb");
  if (out == nullptr) {
    reason = "cannot open the manifest's temporary file " + vorn_platform::quoted(file.text()) + ": " +
             vorn_platform::errorText(errno);
    return false;
  }
  bool written = writeManifestText(entries_, out);
  int error = errno;
  if (std::fclose(out) != 0 && written) written = false, error = errno;
  if (!written)
    reason = "cannot write the manifest's temporary file " + vorn_platform::quoted(file.text()) + ": " +
             vorn_platform::errorText(error);
  return written;
}

File::Info::Value::Value(Info& info, const std::string& key) : info_(info), key_(key) {}

File::Info::Value& File::Info::Value::operator=(const std::string& text) {
  info_.set(key_, text);
  return *this;
}

}  // namespace vorn
}  // namespace nimbo_core_library
