#include "zip_documents.h"

#include <cstring>
#include <string>

namespace vorn_pack {

namespace {

bool hasMember(zip_t* archive, const char* name) { return zip_name_locate(archive, name, 0) >= 0; }

// The first bytes of member 0, the media type an OpenDocument file or an
// EPUB book holds there; "" when it cannot be read (encrypted, say).
std::string firstMemberText(zip_t* archive) {
  zip_file_t* file = zip_fopen_index(archive, 0, 0);
  if (file == nullptr) return "";
  char text[100];
  const zip_int64_t got = zip_fread(file, text, sizeof text);
  zip_fclose(file);
  return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : "";
}

}  // namespace

const char* zipBasedDocument(zip_t* archive) {
  // An Android package carries META-INF/MANIFEST.MF as well: it comes first.
  if (hasMember(archive, "AndroidManifest.xml")) return "an Android package (AndroidManifest.xml)";
  if (hasMember(archive, "[Content_Types].xml"))
    return "an Office Open XML document, such as .docx or .xlsx ([Content_Types].xml)";
  const char* first = zip_get_num_entries(archive, 0) > 0 ? zip_get_name(archive, 0, 0) : nullptr;
  if (first != nullptr && std::strcmp(first, "mimetype") == 0) {
    const std::string type = firstMemberText(archive);
    if (type.rfind("application/epub+zip", 0) == 0) return "an EPUB book (its first member mimetype)";
    if (type.rfind("application/vnd.oasis.opendocument.", 0) == 0)
      return "an OpenDocument file, such as .odt or .ods (its first member mimetype)";
    if (type.rfind("application/", 0) == 0) return "a document (its first member mimetype)";
  }
  if (hasMember(archive, "META-INF/container.xml")) return "an EPUB book (META-INF/container.xml)";
  if (hasMember(archive, "AppxManifest.xml")) return "a Windows app package (AppxManifest.xml)";
  if (hasMember(archive, "META-INF/MANIFEST.MF")) return "a Java archive (META-INF/MANIFEST.MF)";
  return nullptr;
}

}  // namespace vorn_pack
