/*
 * Runs a one-file add command whose callback sets the stored name, and passes a writer's failure
 * on with its code kept and its reason prefixed.
 */
#include "manifest/manifest_add.h"

#include "archive/prepared_command.h"
#include "manifest/info_name_callback.h"

namespace nimbo_core_library {
namespace vorn {

bool addManifest(const Path& archive, const Path& file, const dzip_call_settings& settings,
                 vorn_platform::Failure& failure) {
  // The command is prepared from pointers into these copies, which last until the writer returns.
  const std::string archiveName = archive.c_str();
  const std::string itemList = file.c_str();
  ArchiveCommand command;
  prepareAddItemsCommand(command, archiveName.c_str(), itemList.c_str());
  command.nameCallback = &infoNameCallback;
  vorn_platform::Failure writer;
  if (runArchiveCommand(command, settings, writer)) return true;
  return failure.set(writer.code, "cannot add the manifest: " + writer.reason);
}

}  // namespace vorn
}  // namespace nimbo_core_library
