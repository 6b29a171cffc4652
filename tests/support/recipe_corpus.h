// The real recipe collections of the shared folder beside the project (the
// build finds it; KOBU_SHARED_DIR names it). A user's clone has no such
// folder: a test that needs it is skipped then, with a message naming the
// folder, unless KOBU_REQUIRE_CORPUS=1 (as in CI), where it fails instead.
#ifndef KOBU_TESTS_SUPPORT_RECIPE_CORPUS_H_
#define KOBU_TESTS_SUPPORT_RECIPE_CORPUS_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kobu::testing {

// The folder of the real recipe collections (it may be absent).
std::filesystem::path RecipeCorpusDirectory();

// Why the corpus cannot be used ("... is absent"), or nothing when it is there.
std::optional<std::string> MissingRecipeCorpus();

// True when KOBU_REQUIRE_CORPUS=1: a missing corpus is then a failure.
bool RecipeCorpusRequired();

}  // namespace kobu::testing

// Ends the running test when the corpus is absent: a skip, or a failure
// where the corpus is required.
#define KOBU_SKIP_WITHOUT_RECIPE_CORPUS()                              \
  do {                                                                 \
    if (auto missing = ::kobu::testing::MissingRecipeCorpus()) {       \
      if (::kobu::testing::RecipeCorpusRequired()) FAIL() << *missing; \
      GTEST_SKIP() << *missing;                                        \
    }                                                                  \
  } while (false)

#endif  // KOBU_TESTS_SUPPORT_RECIPE_CORPUS_H_
