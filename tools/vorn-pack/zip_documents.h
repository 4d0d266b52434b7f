// ZIP archives that are documents: an office file, a book or a program
// package is a ZIP archive too, and must never be taken for a package that
// a new one may replace (ARCHIVE and ITEM swapped on the command line).
#ifndef VORN_TOOLS_VORN_PACK_ZIP_DOCUMENTS_H_
#define VORN_TOOLS_VORN_PACK_ZIP_DOCUMENTS_H_

#include <zip.h>

namespace vorn_pack {

// What ZIP-based document `archive` looks like, with the member that tells
// ("an Office Open XML document ([Content_Types].xml)"), or null when its
// members show none of these layouts: Office Open XML ([Content_Types].xml),
// OpenDocument and EPUB (a first member "mimetype" holding a media type
// "application/...", told apart by its text;
// META-INF/container.xml), a Java archive (META-INF/MANIFEST.MF), an
// Android package (AndroidManifest.xml), a Windows app package
// (AppxManifest.xml). Reads only the names and the first
// member's few bytes.
const char* zipBasedDocument(zip_t* archive);

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_ZIP_DOCUMENTS_H_
