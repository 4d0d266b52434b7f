// ZIP archives that are documents: an office file, a book or a program
// package is a ZIP archive too, and must never be taken for a package that
// a new one may replace (ARCHIVE and ITEM swapped on the command line).
// Nor is a file that holds a ZIP archive after bytes of its own (a program
// with an archive appended).
#ifndef VORN_TOOLS_VORN_PACK_ZIP_DOCUMENTS_H_
#define VORN_TOOLS_VORN_PACK_ZIP_DOCUMENTS_H_

#include <zip.h>

#include <cstddef>

namespace vorn_pack {

// What ZIP-based document `archive` looks like, with the member that tells
// ("an Office Open XML document ([Content_Types].xml)"), or null when its
// members show none of these layouts: Office Open XML ([Content_Types].xml),
// OpenDocument, EPUB and other documents (a first member "mimetype" holding
// a media type, told apart by its text; META-INF/container.xml), a Java
// archive (META-INF/MANIFEST.MF), a Java web or enterprise application
// (WEB-INF/, META-INF/application.xml), an Android package
// (AndroidManifest.xml) or app bundle (BundleConfig.pb), a Windows app
// package (AppxManifest.xml), a Visual Studio extension
// (extension.vsixmanifest), a NuGet package (NAME.nuspec), a Python wheel
// (NAME.dist-info/) or egg (EGG-INFO/), an iOS app (Payload/NAME.app/), a KMZ map (doc.kml), a browser
// extension (a manifest.json naming its manifest_version; install.rdf), a Minecraft pack (pack.mcmeta), an
// iWork document (Index/Document.iwa). Reads the names, the first member's few bytes and a manifest.json's
// first 64 KiB.
const char* zipBasedDocument(zip_t* archive);

// Whether the first `size` bytes of a file, `head`, begin a ZIP archive: a
// local header (or a split archive's marker and one), or the end record of
// an empty archive. A file that holds a ZIP archive and does not begin so
// has bytes of its own before the archive's first entry.
bool startsWithZipEntry(const unsigned char* head, std::size_t size);

// What a file that holds a ZIP archive after bytes of its own is, told by
// its first bytes `head`: a Windows, ELF or Mach-O program, a script, a
// Chrome extension, or "a file with other bytes before its ZIP archive".
const char* zipHolder(const unsigned char* head, std::size_t size);

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_ZIP_DOCUMENTS_H_
