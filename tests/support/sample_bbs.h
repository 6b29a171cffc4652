// The sample BBS of examples/ copied into a test's directory, as the README
// sets it up: what the end-to-end tests start from.
#ifndef KOBU_TESTS_SUPPORT_SAMPLE_BBS_H_
#define KOBU_TESTS_SUPPORT_SAMPLE_BBS_H_

#include <filesystem>

namespace kobu::testing {

// Copies the configuration and language file into `dir`, makes the two
// database directories (empty) and the netmail folder with the sample
// requests. Returns examples/, where the sample recipes are.
std::filesystem::path CopySampleBbs(const std::filesystem::path& dir);

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_SAMPLE_BBS_H_
