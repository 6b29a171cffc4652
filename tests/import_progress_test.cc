/*
 * Checks when the importer's progress line is drawn, how it is worded and that it is gone before
 * the summary. The first three tests drive ImportProgress directly with a recording console and a
 * clock that moves only when told, so what was drawn can be compared exactly. The last one runs
 * the entire importer and looks at the progress line as part of its output.
 */
#include "importer/import_progress.h"

#include <gtest/gtest.h>

#include <string>

#include "host/clock.h"
#include "host/console.h"
#include "host/files.h"
#include "importer/importer_run.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;

void ReadRecipes(ImportProgress& progress, int count) {
  for (int i = 0; i < count; ++i) progress.RecipeRead();
}

TEST(ImportProgressTest, RedrawsOneLineOnATerminalAtMostEveryQuarterSecond) {
  RecordingConsole console;
  console.set_terminal(true);
  FixedClock clock({});
  ImportProgress progress(console, clock, true);
  progress.StartFile("a.mmf");
  ReadRecipes(progress, 64);
  // The clock still stands at its start here, so neither the new file nor the 64 recipes may draw.
  EXPECT_EQ(console.text(), "") << "nothing in the first half second";

  clock.Advance(1.0);
  ReadRecipes(progress, 64);  // 128 read after 1 s
  EXPECT_EQ(console.text(), "\ra.mmf: 128 recipes read, 128 recipes/s");
  clock.Advance(0.1);
  ReadRecipes(progress, 64);
  EXPECT_EQ(console.text(), "\ra.mmf: 128 recipes read, 128 recipes/s") << "too soon";
  clock.Advance(0.15);
  // 0.1 s and 0.15 s add up to the quarter second since the last drawing. 256 recipes in 1.25 s
  // are 204.8 a second, shown cut to 204 and not rounded.
  ReadRecipes(progress, 64);  // 256 after 1.25 s
  EXPECT_EQ(console.text(),
            "\ra.mmf: 128 recipes read, 128 recipes/s\ra.mmf: 256 recipes read, 204 recipes/s");

  const std::size_t before = console.text().size();
  progress.StartFile("b.mmf");  // a new file is shown at once
  EXPECT_EQ(console.text().substr(before), "\rb.mmf: 256 recipes read, 204 recipes/s");
  // The second call must add nothing: one carriage return in all, since no line is left to clear.
  progress.Clear();
  progress.Clear();
  EXPECT_EQ(console.text().substr(before), "\rb.mmf: 256 recipes read, 204 recipes/s\r");
}

TEST(ImportProgressTest, DrawsNothingWhenNotATerminalOrNotWanted) {
  for (const bool terminal : {false, true}) {
    RecordingConsole console;
    console.set_terminal(terminal);
    FixedClock clock({});
    // Just one of the two conditions fails in each pass: wanted but no terminal, then a terminal
    // but not wanted.
    ImportProgress progress(console, clock, !terminal);
    progress.StartFile("a.mmf");
    clock.Advance(10.0);
    ReadRecipes(progress, 1000);
    progress.StartFile("b.mmf");
    progress.Clear();
    EXPECT_EQ(console.text(), "") << terminal;
  }
}

TEST(ImportProgressTest, LongFileNameKeepsItsEnd) {
  RecordingConsole console;
  console.set_terminal(true);
  FixedClock clock({});
  ImportProgress progress(console, clock, true);
  // The name has 11 + 100 + 10 = 121 characters. Its front gives way to three dots, while the
  // counts after it stay whole.
  const std::string name = "/very/long/" + std::string(100, 'd') + "/soups.mmf";
  progress.StartFile(name);
  const std::string line = progress.LineText(2.0);
  EXPECT_EQ(line.size(), kProgressLineWidth) << line;
  EXPECT_TRUE(line.starts_with("...")) << line;
  EXPECT_TRUE(line.ends_with("d/soups.mmf: 0 recipes read, 0 recipes/s")) << line;
}

TEST(ImportProgressTest, ImporterOutputRedirectedStaysThePlainSummary) {
  testing::ScopedTempDir dir;
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n      Title: Soup " +
            std::to_string(i) + "\r\n \r\n      1 c  Water\r\n \r\n  Boil.\r\nMMMMM\r\n";
  }
  dir.Write("soups.mmf", text);
  std::filesystem::create_directory(dir / "db");
  // Both passes import into the same database. The summary stays the same because it counts just
  // the recipes of its own run.
  for (const bool terminal : {false, true}) {
    RecordingConsole console;
    console.set_terminal(terminal);
    // A clock a second further at every look: the line is due at once.
    struct RunningClock : FixedClock {
      RunningClock() : FixedClock({}) {}
      double SteadySeconds() override {
        Advance(1.0);
        return FixedClock::SteadySeconds();
      }
    } clock;
    ImportOptions options;
    options.show_progress = true;
    EXPECT_EQ(RunImporter({(dir / "db").string(), (dir / "soups.mmf").string()}, console,
                          HostFileSystem(), clock, options),
              kImportComplete);
    const std::string summary = "200 recipes read, 200 imported, 0 skipped\n";
    if (!terminal) {
      EXPECT_EQ(console.text(), summary);
    } else {
      // Redrawn lines, then cleared before the summary.
      EXPECT_TRUE(
          console.text().starts_with("\r" + (dir / "soups.mmf").string() + ": 0 recipes read"))
          << console.text();
      // 192 is 3 * 64, the last multiple of 64 below 200. The rate after it is left open.
      EXPECT_NE(console.text().find(": 192 recipes read, "), std::string::npos) << console.text();
      EXPECT_TRUE(console.text().ends_with("/s\r" + summary)) << console.text();
    }
  }
}

}  // namespace
}  // namespace kobu
