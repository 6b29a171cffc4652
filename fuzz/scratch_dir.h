// A folder of the fuzz target's own for the readers that take files, made
// once per process inside $KOBU_FUZZ_SCRATCH (fuzz/run.sh sets it and
// removes it afterwards), else inside memory-backed /dev/shm when there is
// one. libFuzzer ends a run without calling exit handlers, so the folder is
// also removed when the process ends normally, where that happens.
#ifndef KOBU_FUZZ_SCRATCH_DIR_H_
#define KOBU_FUZZ_SCRATCH_DIR_H_

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kobu::fuzz {

inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::error_code ec;
    const char* configured = std::getenv("KOBU_FUZZ_SCRATCH");
    std::filesystem::path base = configured != nullptr ? configured : "/dev/shm";
    if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
    std::filesystem::path made = base / ("kobu_fuzz_" + std::to_string(getpid()));
    std::filesystem::remove_all(made, ec);
    std::filesystem::create_directories(made);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return made;
  }();
  return dir;
}

}  // namespace kobu::fuzz

#endif  // KOBU_FUZZ_SCRATCH_DIR_H_
