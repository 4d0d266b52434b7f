/* A C program that drives the archive writer through its installed headers
 * alone: it fills records by hand, checks that refused records fail with
 * their code and a reason, and writes ARCHIVE with a plain entry, a renamed
 * entry and an encrypted one, then a tree through the tools' settings (a
 * tree filter, a time limit, the per-entry report), and has a call of its
 * own settings cancelled by its hook. Usage: dzip_from_c
 * DIRECTORY PASSWORD (writes DIRECTORY/from-c.zip). Exits 0 when every
 * check held. */
#define _POSIX_C_SOURCE 200809L /* mkdir() */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <direct.h> /* _mkdir() */
#endif

#include "dzip/dzip.h"

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

static void freshRecord(ArchiveCommand* command, const char* archive, const char* items) {
  memset(command, 0, sizeof *command);
  command->recordSize = (uint32_t)sizeof *command;
  command->operation = DZIP_OPERATION_ADD_ITEMS;
  command->archiveName = archive;
  command->itemList = items;
  command->compressionLevel = 5;
  command->recurseDirectories = 1;
  command->option188 = 1;
}

static int renameToNotes(char* name, const char* source) {
  static const char kName[] = "notes.txt";
  (void)source;
  memcpy(name, kName, sizeof kName);
  return 0;
}

static int refuseSkip(const char* name, const char* source, void* context) {
  (void)source;
  (void)context;
  return strcmp(name, "tree/skip.txt") == 0;
}

struct Reports {
  int entries;
  int sawKeep;
};

static void countEntries(const struct dzip_progress* progress, void* context) {
  struct Reports* reports = (struct Reports*)context;
  if (progress->entry_name == NULL) return;
  ++reports->entries;
  /* Five bytes deflate no smaller: stored, as they are. */
  if (strcmp(progress->entry_name, "tree/keep.txt") == 0 && progress->entry_size == 5 &&
      progress->entry_method == 0 && progress->entry_encrypted == 0 && progress->entry_stored_size == 5)
    reports->sawKeep = 1;
}

/* The call's own hook: cancels at its first report. */
static int cancelAtOnce(const struct dzip_call_progress* progress, void* context) {
  (void)progress;
  ++*(int*)context;
  return 1;
}

static long fileSize(const char* path) {
  long size = -1;
  FILE* file = fopen(path, "rb");
  if (file == NULL) return -1;
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  fclose(file);
  return size;
}

static int writeFile(const char* path, const char* text) {
  FILE* file = fopen(path, "wb");
  if (file == NULL) return 0;
  fputs(text, file);
  return fclose(file) == 0;
}

static char* joined(const char* directory, const char* name) {
  char* path = malloc(strlen(directory) + strlen(name) + 2);
  if (path == NULL) exit(2);
  sprintf(path, "%s/%s", directory, name);
  return path;
}

int main(int argc, char** argv) {
  ArchiveCommand command;
  char* archive;
  char* plain;
  char* secret;
  char* items;
  if (argc != 3) {
    fprintf(stderr, "usage: dzip_from_c DIRECTORY PASSWORD\n");
    return 2;
  }
  archive = joined(argv[1], "from-c.zip");
  plain = joined(argv[1], "plain.txt");
  secret = joined(argv[1], "secret.txt");
  remove(archive);
  check(writeFile(plain, "plain text from C\n") && writeFile(secret, "secret text from C\n"),
        "the input files can be written");
  items = malloc(strlen(plain) + 3);
  if (items == NULL) return 2;
  sprintf(items, "\"%s\"", plain);

  /* Refused records: each fails with its code and a reason, and writes nothing. */
  freshRecord(&command, archive, items);
  command.recordSize = 219;
  check(dzip(&command) == DZIP_E_BAD_RECORD, "a wrong record size is DZIP_E_BAD_RECORD");
  check(strstr(dzip_last_error(), "size") != NULL, "the reason names the size field");

  freshRecord(&command, archive, items);
  command.encrypt = 1;
  check(dzip(&command) == DZIP_E_PASSWORD, "encryption without a password is DZIP_E_PASSWORD");
  check(strstr(dzip_last_error(), "password") != NULL, "the reason names the password");

  freshRecord(&command, archive, "\"unbalanced");
  check(dzip(&command) == DZIP_E_ITEM_LIST, "a malformed item list is DZIP_E_ITEM_LIST");
  check(dzip_last_error()[0] != '\0', "the reason is not empty");
  check(fopen(archive, "rb") == NULL, "no archive after refused records");

  /* The archive: a plain entry, the same file renamed by the callback, and
   * an encrypted entry added to the existing archive. */
  freshRecord(&command, archive, items);
  check(dzip(&command) == DZIP_OK, "the plain entry is added");
  check(dzip_last_error()[0] == '\0', "no reason after a success");

  freshRecord(&command, archive, plain); /* the bare-path form */
  command.nameCallback = renameToNotes;
  check(dzip(&command) == DZIP_OK, "the renamed entry is added");

  freshRecord(&command, archive, plain);
  command.nameCallback = renameToNotes;
  check(dzip(&command) == DZIP_E_NAME_CLASH, "a name already in the archive is DZIP_E_NAME_CLASH");
  check(strstr(dzip_last_error(), "notes.txt") != NULL, "the reason names the entry");
  check(dzip_last_error_code() == DZIP_E_NAME_CLASH, "the last code is the clash's");

  {
    /* A file the tool left out is refused as an item, until cleared. */
    const char* leftOut[1];
    leftOut[0] = secret;
    check(dzip_set_left_out(leftOut, 1) == DZIP_OK, "a file is left out");
    freshRecord(&command, archive, secret);
    check(dzip(&command) == DZIP_E_ITEM, "a file left out is refused as an item");
    check(dzip_set_left_out(NULL, 0) == DZIP_OK, "nothing is left out any more");
  }

  freshRecord(&command, archive, secret);
  command.encrypt = 1;
  command.password = argv[2];
  check(dzip(&command) == DZIP_OK, "the encrypted entry is added");

  /* A tree through the tools' process-wide settings: tree/skip.txt left
   * out, every time clamped to 2001-09-09, each entry reported. */
  {
    struct Reports reports = {0, 0};
    char* tree = joined(argv[1], "tree");
    char* keep = joined(tree, "keep.txt");
    char* skip = joined(tree, "skip.txt");
#if defined(_WIN32)
    _mkdir(tree);
#else
    mkdir(tree, 0700);
#endif
    check(writeFile(keep, "keep\n") && writeFile(skip, "skip\n"), "the tree can be written");
    dzip_set_tree_filter(refuseSkip, NULL);
    dzip_set_mtime_limit(1000000000);
    dzip_set_progress(countEntries, &reports);
    freshRecord(&command, archive, tree);
    check(dzip(&command) == DZIP_OK, "the tree is added");
    dzip_set_progress(NULL, NULL);
    dzip_set_mtime_limit(-1);
    dzip_set_tree_filter(NULL, NULL);
    check(reports.entries == 2, "two entries are reported: tree/ and tree/keep.txt");
    check(reports.sawKeep, "tree/keep.txt is reported with its size, method and stored size");
    free(skip);
    free(keep);
    free(tree);
  }

  /* Settings of the call's own, beside the record: a hook that cancels
   * leaves the archive as it was; settings of another size are refused. */
  {
    struct dzip_call_settings settings;
    int reports = 0;
    const long before = fileSize(archive);
    memset(&settings, 0, sizeof settings);
    settings.size = (uint32_t)sizeof settings;
    settings.threads = 2;
    settings.progress = cancelAtOnce;
    settings.progress_context = &reports;
    freshRecord(&command, archive, plain);
    check(dzip_call(&command, &settings) == DZIP_E_CANCELLED, "a call its hook cancels is DZIP_E_CANCELLED");
    check(reports == 1, "the hook is not called again once it cancelled");
    check(strstr(dzip_last_error(), "cancelled") != NULL, "the reason says it was cancelled");
    check(fileSize(archive) == before, "a cancelled call leaves the archive as it was");
    settings.size = 4;
    check(dzip_call(&command, &settings) == DZIP_E_BAD_RECORD, "settings of another size are refused");
    check(dzip_last_error_code() == DZIP_E_BAD_RECORD, "the last code is the refusal's");
    /* The reasons name the archive as the settings show it. */
    settings.size = (uint32_t)sizeof settings;
    settings.progress = NULL;
    settings.shown_name = "shown.zip";
    freshRecord(&command, archive, items);
    check(dzip_call(&command, &settings) == DZIP_E_NAME_CLASH, "an entry already there is a clash");
    check(strstr(dzip_last_error(), "already in 'shown.zip'") != NULL, "the reason names the shown name");
  }

  free(items);
  free(secret);
  free(plain);
  free(archive);
  return failures == 0 ? 0 : 1;
}
