// vorn: builds packages. A package is one ZIP archive holding a list of
// files, optionally protected by a password, and optionally a manifest entry
// "info.dat" of key:value lines.
//
//   using namespace nimbo_core_library;
//   vorn::File package(vorn::File::Create, "out.zip");
//   package.insert("readme.txt");
//   package.info().registryKey("Software\\Example");
//   package.info().addCommand("setup.exe", "run");
//   bool written = package.close();
//
// By default all work runs on the caller's thread; a package given
// threads() has its files read, deflated and encrypted on that many threads
// besides, during close(). The library reads no configuration. It throws no
// exceptions of its own; standard-library errors (out of memory, lengths)
// and those of a progress callback reach the caller, except from the
// destructor, which never throws. After a failed close(), lastError() says
// why in one line.
#ifndef VORN_VORN_H_
#define VORN_VORN_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "quillet/path.h"
#include "vorn/export.h"

namespace nimbo_core_library {
namespace vorn {

// One package being built: where the archive goes, the files to pack, an
// optional password and an optional manifest. Everything is written in one
// go by close(). Owns its state and its manifest; not copyable. One thread at
// a time uses a File together with its manifest.
class VORN_EXPORT File {
 public:
  class Info;

  // What close() reports as it writes the package: one progress for the
  // whole package, its files and its manifest. The totals are 0 while the
  // items are listed (the folders walked); from the first report that gives
  // them on they stay as they are, and no count ever goes back.
  struct Progress {
    std::uint64_t bytesDone, bytesTotal;  // file data read so far, and in all
    std::uint32_t filesDone, filesTotal;  // entries written so far, and in all (directories too)
    std::string entry;  // the entry being written, escaped as in messages; "" before the first
  };

  // Selects the creating constructor; the value is never looked at.
  enum Create_tp { Create };

  // The placeholder text "%p" (with its quotation marks), offered to callers
  // for an output path. The library never reads, searches for or expands it.
  static const char* const OutputPath_;

  // A closed, empty package.
  File();
  // An open, empty package for the archive at `archive`; `tag` is ignored.
  File(Create_tp tag, const Path& archive);
  File(const File&) = delete;  // owns pending work and a manifest
  File& operator=(const File&) = delete;
  // Closes the package first when it is open. The result is dropped, and so
  // is any exception from that close() (out of memory, say): a destructor
  // never throws, and the package is then dropped unwritten.
  ~File();

  // Starts a new package at `archive`, discarding unwritten whatever was
  // pending (items, password, manifest). Touches nothing on disk.
  void create(const Path& archive);

  // Adds a file or directory to pack. Nothing is checked here; returns true.
  // A directory named with a last component of "." ("dist/.", "dist/./",
  // or "." for the current one) packs what it holds at the root of the
  // archive ("a.txt", "sub/", "sub/b.txt"), with no entry for itself;
  // nothing when it is empty. Inside a directory's tree a FIFO, a socket or
  // a device is left out (it holds no data to store), and close() says
  // nothing of it; named here directly, one fails close(). A tree of any
  // depth packs, its paths of any length.
  bool insert(const Path& file);

  // Sets the archive password; an empty text removes it.
  void password(const std::string& text);

  // Sets the deflate level of the package's files: 0 stores them, 1 to 9
  // trade speed for size, 5 is the default; create() and close() restore it.
  // The manifest is always deflated at 5. close() refuses a level outside
  // 0 to 9 before it touches anything. A level other than 5 sets a field of
  // the writer's command record (offset 40) that a writer other than the
  // one shipped here may read differently.
  void compressionLevel(int level);

  // Worker threads for this package: 0, the default, keeps all work on the
  // calling thread; N (above 1) lets the writer read, deflate and encrypt
  // on N threads while the calling thread writes; 1 is the same as 0. N
  // that takes every processor the process may use is one fewer for files
  // so small and many that their entries keep the calling thread busier
  // than a worker. A
  // program that wants every core says so, with
  // std::thread::hardware_concurrency(); the package's bytes are the same
  // with any count. Another File's count is its own, on any thread.
  // create() and close() restore 0.
  void threads(unsigned count);

  // Sets the function told how far close() has come: called during close(),
  // on the thread that runs close(), as it starts, at least every 100 ms of
  // work and once at the end, when every count has reached its total and the
  // package is complete but not yet in place. Returning false cancels the
  // package: close() returns false within 100 ms, at any thread count,
  // lastError() says it was cancelled, the function is not called again, and
  // nothing is left at the path or beside it (the old archive was deleted
  // before the write began). At compression levels 8 and 9 a 1 MiB piece
  // takes a deflate of up to some 0.4 s that cannot be broken off, and both
  // the reports and a cancel may wait that long. An exception from the
  // function cancels the package too and leaves close() once the package
  // is cleaned up. It must stay callable until close() returns (the
  // destructor closes an open package); an empty function reports nothing.
  // Another File's function is its own, on any thread. create() and
  // close() restore an empty one.
  void progress(std::function<bool(const Progress&)> report);

  // With `keep` true, each item is stored under its path as given (a
  // leading "./" dropped; what follows a "/./" only, where the path holds
  // one) instead of its last component, a directory's tree under that path;
  // an absolute path or one with a ".." component makes close() fail before
  // it touches anything. A directory's contents ("dist/.") go at the root
  // either way. False by default;
  // create() and close() restore that. True sets a field of the writer's
  // command record (offset 48) that a writer other than the one shipped
  // here may read differently.
  void keepPaths(bool keep);

  // Sets the name lastError() and the writer's reasons give the package in
  // place of its path: the name the caller's user knows it by, where the
  // path is a working file of the caller's that is to take that name's
  // place ("out.zip" for "out.zip.vorn-1a2b3c.part"). Only messages use
  // it; an empty name, the default, gives the path. create() and close()
  // restore that.
  void displayName(const std::string& name);

  // The package's manifest, created empty on first use. The reference stays
  // valid until the next create(), a close() that got past deleting the old
  // archive, or the destructor; a close() refused before that keeps it.
  Info& info();

  // Writes the package and returns whether the archive and its manifest
  // were written. First it checks what it was given, prepares the
  // manifest's temporary file and creates a working file beside the path
  // ("PATH.vorn-XXXXXX.part"); then it deletes an existing archive at the
  // path, has the writer make the package in the working file (the archive,
  // then the manifest) and renames it over the path. So the path holds
  // nothing or the complete package, never one without its manifest, even
  // when the process is killed. A failure up to and including the deletion
  // leaves the disk as it was (the temporary and working files are removed)
  // and changes nothing in the package: it stays open with its path, items,
  // password and manifest, so the caller can mend it and close again.
  // Refused there:
  //   - a compression level outside 0 to 9;
  //   - an empty item, or one whose path holds a quotation mark, which the
  //     writer's item list cannot carry (the rest of the path would be read
  //     as other items), or a NUL byte (the path would be cut short);
  //   - with a manifest, an item the writer would store as "info.dat", and
  //     a directory's contents ("dist/.") when it holds anything named so;
  //   - a password holding a NUL byte;
  //   - a manifest entry that Info::canStore() refuses (it would change or
  //     add manifest lines);
  //   - no temporary file for the manifest (TMPDIR missing, unwritable, or
  //     full);
  //   - no working file beside the path (its folder missing or unwritable);
  //   - an old archive that cannot be deleted (a directory there, say).
  // Once the old archive is deleted, the package is reset to closed and
  // empty whatever the outcome; a failed write or manifest add, or a
  // package its progress function cancelled, leaves nothing at the path
  // and no working file. The package's files are read, deflated and
  // encrypted on the calling thread, or on threads() threads besides.
  bool close();

  // Why the last close() failed: one line naming the package file (or its
  // displayName()) and the reason, whichever step failed (a refusal above, deleting the old
  // archive, the writer's reason, the manifest's temporary file, the
  // manifest add; "PATH: the package was cancelled by its progress
  // function"). Empty before the first close() and after a successful
  // one; create() leaves it as it is.
  const std::string& lastError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The manifest: an ordered set of text entries, stored as "info.dat" in the
// archive, one "key:value" line each. Keys are ordered by unsigned byte
// comparison. Any bytes may be set, but close() refuses a manifest with an
// entry canStore() refuses, since its line would read back as other lines.
// Created and destroyed only by its File.
class VORN_EXPORT File::Info {
 public:
  class Value;

  Info(const Info&) = delete;  // belongs to exactly one File
  Info& operator=(const Info&) = delete;

  // A proxy for the entry `key`; adds nothing until a text is assigned to it.
  Value operator[](const std::string& key);

  // Sets the entry "registry-key" to `text`, replacing any earlier value.
  void registryKey(const std::string& text);

  // Adds the pair "command"N = `command` and "action"N = `action`, with N one
  // above the largest number found after "command" or "action" in the
  // existing keys (0 in an empty manifest).
  void addCommand(const std::string& command, const std::string& action);

  // Whether the entry `key` = `value` can be stored as one manifest line,
  // the rule close() applies: the key is not empty and holds no colon (which
  // would end it early), and neither holds a CR or LF (which would start
  // another line) or a NUL byte (which ends the line for readers that take
  // it as a C string). Colons in values are fine ("C:\\setup.exe").
  static bool canStore(const std::string& key, const std::string& value) noexcept;

 private:
  friend class File;
  friend struct std::default_delete<Info>;

  Info();
  ~Info();

  // False, with `reason` naming the first entry canStore() refuses and why,
  // when the manifest cannot be written.
  bool storable(std::string& reason) const;

  // Writes every entry as a key:value line (CR LF line ends) to the file at
  // `file`, entry by entry, without a copy of the whole text in memory.
  // False, with `reason` set, when the file cannot be opened or written.
  bool writeTo(const Path& file, std::string& reason) const;

  // Sets an entry and keeps nextNumber_ up to date with its key.
  void set(const std::string& key, const std::string& value);

  std::map<std::string, std::string> entries_;
  // The number of the next command/action pair, as decimal text. Entries are
  // never removed, so it only grows, and addCommand() need not rescan.
  std::string nextNumber_;
};

// Stands for one key of a manifest: assigning a text sets that entry.
// Copyable but not assignable from another Value.
// REQUIRES: does not outlive the manifest it came from.
class VORN_EXPORT File::Info::Value {
 public:
  Value(const Value&) = default;
  Value& operator=(const Value&) = delete;

  // Sets the entry to `text`, adding it when absent.
  Value& operator=(const std::string& text);

 private:
  friend class File::Info;
  Value(Info& info, const std::string& key);

  Info& info_;
  std::string key_;
};

// The library's initialisation token. The library counts live tokens (its
// own three static ones included); nothing reads the count in this version.
class VORN_EXPORT LibInit {
 public:
  LibInit();
  LibInit(const LibInit&);             // a copy is a live token too
  LibInit& operator=(const LibInit&);  // does nothing
  ~LibInit();
};

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_VORN_H_
