#include "dzip/dzip.h"

#include "archive/archive_command.h"

extern "C" int dzip(ArchiveCommand*) { return DZIP_E_UNSUPPORTED; }
extern "C" const char* dzip_last_error(void) { return "not implemented"; }
