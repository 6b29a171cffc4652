/*
 * Shares one host file system, built at the first call.
 */
#include "support/host_file_system.h"

namespace kobu::testing {

FileSystem& HostFileSystem() {
  static PosixFileSystem host;
  return host;
}

}  // namespace kobu::testing
