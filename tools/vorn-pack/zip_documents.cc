#include "zip_documents.h"

#include <cstring>
#include <string>

namespace vorn_pack {

namespace {

bool hasMember(zip_t* archive, const char* name) { return zip_name_locate(archive, name, 0) >= 0; }

// Up to `limit` first bytes of the member at `index`; "" when it cannot
// be read (encrypted, say).
std::string memberText(zip_t* archive, zip_uint64_t index, std::size_t limit) {
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (file == nullptr) return "";
  std::string text(limit, '\0');
  std::size_t have = 0;
  for (zip_int64_t got; have < limit && (got = zip_fread(file, &text[have], limit - have)) > 0;)
    have += static_cast<std::size_t>(got);
  zip_fclose(file);
  text.resize(have);
  return text;
}

// Whether `text` is a media type alone ("application/epub+zip",
// "image/openraster"): a type, a '/', a subtype, nothing else.
bool isMediaType(const std::string& text) {
  const std::string::size_type slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == text.size()) return false;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!(letter || i == slash || (i > slash && std::strchr(".+-_", c) != nullptr))) return false;
  }
  return true;
}

bool endsWith(const std::string& text, const char* end) {
  const std::size_t length = std::strlen(end);
  return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// What the member names show, in one pass over them.
struct Layout {
  bool distInfo = false;  // a top folder NAME.dist-info/ (a wheel)
  bool eggInfo = false;   // EGG-INFO/
  bool webInf = false;    // WEB-INF/...
  bool iosApp = false;    // Payload/NAME.app/...
  bool nuspec = false;    // NAME.nuspec at the top
};

Layout layoutOf(zip_t* archive) {
  Layout layout;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (raw == nullptr) continue;
    const std::string name = raw;
    const std::string::size_type slash = name.find('/');
    const std::string top = name.substr(0, slash);
    if (slash == std::string::npos) {
      layout.nuspec = layout.nuspec || (endsWith(top, ".nuspec") && top.size() > 7);
      continue;
    }
    layout.distInfo = layout.distInfo || (endsWith(top, ".dist-info") && top.size() > 10);
    layout.eggInfo = layout.eggInfo || top == "EGG-INFO";
    layout.webInf = layout.webInf || top == "WEB-INF";
    if (top == "Payload") {
      const std::string::size_type next = name.find('/', slash + 1);
      layout.iosApp = layout.iosApp || (next != std::string::npos &&
                                        endsWith(name.substr(slash + 1, next - slash - 1), ".app"));
    }
  }
  return layout;
}

// A WebExtension's manifest.json names its manifest_version; a web app's
// manifest.json, which a package of a web site may hold, does not.
bool isExtensionManifest(zip_t* archive) {
  const zip_int64_t index = zip_name_locate(archive, "manifest.json", 0);
  return index >= 0 &&
         memberText(archive, static_cast<zip_uint64_t>(index), 1 << 16).find("\"manifest_version\"") !=
             std::string::npos;
}

}  // namespace

const char* zipBasedDocument(zip_t* archive) {
  // An Android package carries META-INF/MANIFEST.MF as well: it comes first.
  if (hasMember(archive, "AndroidManifest.xml")) return "an Android package (AndroidManifest.xml)";
  if (hasMember(archive, "BundleConfig.pb")) return "an Android app bundle, .aab (BundleConfig.pb)";
  const Layout layout = layoutOf(archive);
  // These two are Open Packaging files, [Content_Types].xml among them.
  if (hasMember(archive, "extension.vsixmanifest"))
    return "a Visual Studio extension, .vsix (extension.vsixmanifest)";
  if (layout.nuspec) return "a NuGet package, .nupkg (NAME.nuspec)";
  if (hasMember(archive, "[Content_Types].xml"))
    return "an Office Open XML document, such as .docx or .xlsx ([Content_Types].xml)";
  const char* first = zip_get_num_entries(archive, 0) > 0 ? zip_get_name(archive, 0, 0) : nullptr;
  if (first != nullptr && std::strcmp(first, "mimetype") == 0) {
    const std::string type = memberText(archive, 0, 100);
    if (type.rfind("application/epub+zip", 0) == 0) return "an EPUB book (its first member mimetype)";
    if (type.rfind("application/vnd.oasis.opendocument.", 0) == 0)
      return "an OpenDocument file, such as .odt or .ods (its first member mimetype)";
    if (type.rfind("application/", 0) == 0 || isMediaType(type))
      return "a document (its first member mimetype)";
  }
  if (hasMember(archive, "META-INF/container.xml")) return "an EPUB book (META-INF/container.xml)";
  if (hasMember(archive, "AppxManifest.xml")) return "a Windows app package (AppxManifest.xml)";
  if (layout.distInfo) return "a Python wheel, .whl (NAME.dist-info/)";
  if (layout.eggInfo) return "a Python egg, .egg (EGG-INFO/)";
  // A web or enterprise application needs no manifest of its own.
  if (layout.webInf) return "a Java web application, .war (WEB-INF/)";
  if (hasMember(archive, "META-INF/application.xml"))
    return "a Java enterprise application, .ear (META-INF/application.xml)";
  if (hasMember(archive, "META-INF/MANIFEST.MF")) return "a Java archive (META-INF/MANIFEST.MF)";
  if (layout.iosApp) return "an iOS app, .ipa (Payload/NAME.app/)";
  if (hasMember(archive, "doc.kml")) return "a KMZ map, .kmz (doc.kml)";
  if (isExtensionManifest(archive)) return "a browser extension, such as .xpi or .crx (manifest.json)";
  if (hasMember(archive, "install.rdf")) return "a browser extension, .xpi (install.rdf)";
  if (hasMember(archive, "pack.mcmeta")) return "a Minecraft resource or data pack (pack.mcmeta)";
  if (hasMember(archive, "Index/Document.iwa"))
    return "an iWork document, such as .pages or .key (Index/Document.iwa)";
  return nullptr;
}

const char* zipHolder(const unsigned char* head, std::size_t size) {
  const auto starts = [&](const char* magic, std::size_t length) {
    return size >= length && std::memcmp(head, magic, length) == 0;
  };
  if (starts("MZ", 2))
    return "a Windows program with a ZIP archive inside, such as a self-extracting archive";
  if (starts("\x7f"
             "ELF",
             4))
    return "a program with a ZIP archive inside";
  if (starts("\xfe\xed\xfa\xce", 4) || starts("\xfe\xed\xfa\xcf", 4) || starts("\xce\xfa\xed\xfe", 4) ||
      starts("\xcf\xfa\xed\xfe", 4))
    return "a macOS program with a ZIP archive inside";
  if (starts("Cr24", 4)) return "a Chrome extension, .crx (its header Cr24)";
  if (starts("#!", 2)) return "a script with a ZIP archive inside, such as a Python zip application";
  return "a file with other bytes before its ZIP archive";
}

bool startsWithZipEntry(const unsigned char* head, std::size_t size) {
  const auto at = [&](std::size_t offset, const char* signature) {
    return size >= offset + 4 && std::memcmp(head + offset, signature, 4) == 0;
  };
  // A local header, or the end record of an empty archive; a split
  // archive's marker may come before the first local header.
  return at(0, "PK\3\4") || at(0, "PK\5\6") || ((at(0, "PK\7\10") || at(0, "PK00")) && at(4, "PK\3\4"));
}

}  // namespace vorn_pack
