// The host's real file system, for tests that set up and look at files
// themselves, or that hand a program's pieces the file system a main would
// make. The programs never use this: each main makes its own and hands it
// to the run.
#ifndef KOBU_TESTS_SUPPORT_HOST_FILE_SYSTEM_H_
#define KOBU_TESTS_SUPPORT_HOST_FILE_SYSTEM_H_

#include "host/file_system.h"

namespace kobu::testing {

FileSystem& HostFileSystem();

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_HOST_FILE_SYSTEM_H_
