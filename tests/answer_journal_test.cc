/*
 * Checks how the journal one run leaves behind decides, at the start of the next, which replies
 * count as already sent. The tests write a journal and reply files into a temporary directory,
 * then construct an AnswerJournal over both. That construction compares the two and removes
 * damaged replies, so the files must be in place before it. The helpers spell out the journal's
 * lines byte for byte, which makes its format on disk part of what is tested.
 */
#include "processor/answer_journal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;
using testing::ScopedTempDir;
namespace fs = std::filesystem;

// A reply as the writer makes it: a 190-byte header, then text.
std::string Reply(char fill, std::size_t text_size) {
  return std::string(190, fill) + std::string(text_size, 't');
}

// Zero-padded to 16 digits, as the journal's text is compared whole: 0xabc becomes
// 0000000000000abc. The 17th character is the terminating NUL.
std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The "P" line of page `page` of record 1 of message 7 (fingerprint 0abc),
// written before `reply` became `number`.
std::string PageLine(int page, int number, const std::string& reply) {
  // After the number come the reply's size, the hash of the whole reply and the hash of its
  // 190-byte header alone. A reply of 240 bytes cut to 200 still matches the header hash, but
  // neither the size nor the first hash.
  return "P 7 0000000000000abc 1 " + std::to_string(page) + " " + std::to_string(number) + " " +
         std::to_string(reply.size()) + " " + Hex(HashBytes(reply)) + " " +
         Hex(HashBytes(std::string_view(reply).substr(0, 190))) + "\r\n";
}

// Must agree with the message, fingerprint and record written out in PageLine and in the "D"
// lines.
constexpr RecordKey kKey{7, 0xabc, 1};

TEST(AnswerJournalTest, ALineIsBelievedOnlyWhenItsReplyIsOnDiskAsWritten) {
  const std::string sent = Reply('h', 50);
  // As long as `sent`, 240 bytes, so the size alone cannot tell the two apart.
  const std::string other = Reply('o', 50);  // another program's file of that number
  const struct {
    const char* name;
    std::string boot;        // the journal's; "this" for this boot
    std::string on_disk_20;  // 20.msg as found; "-" for none
    // A "D" line completes the record only if its page is believed too, as "never linked" shows;
    // one cut off inside the fingerprint counts for nothing.
    std::string tail;        // lines after the page line
    bool page_sent;
    bool complete;
    // Means nothing where there is no file: the checks below combine it with `on_disk_20`.
    bool file_kept;
  } kCases[] = {
      {"whole, then complete", "this", sent, "D 7 0000000000000abc 1\r\n", true, true, true},
      {"whole, not complete", "this", sent, "", true, false, true},
      {"never linked", "this", "-", "D 7 0000000000000abc 1\r\n", false, false, true},
      {"the number was another's", "this", other, "", false, false, true},
      {"another's, after a reboot", "before", other, "", false, false, true},
      {"left empty by a power cut", "before", "", "D 7 0000000000000abc 1\r\n", false, false,
       false},
      {"cut off by a power cut", "before", sent.substr(0, 200), "", false, false, false},
      {"whole after a reboot", "before", sent, "D 7 0000000000000abc 1\r\n", true, true, true},
      {"a line cut off", "this", sent, "D 7 0000000000000a", true, false, true},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    fs::create_directories(dir / "netmail");
    // An empty string still writes a file, of 0 bytes, unlike "-".
    if (c.on_disk_20 != "-") dir.Write("netmail/20.msg", c.on_disk_20);
    const std::string boot = c.boot == "this" ? HostFileSystem().BootId() : "before";
    dir.Write("KOBU_E.JNL", "KOBU_E JOURNAL " + (boot.empty() ? std::string("-") : boot) +
                                " 20\r\n" + PageLine(1, 20, sent) + c.tail);
    AnswerJournal journal(HostFileSystem(), dir / "KOBU_E.JNL", dir / "netmail");
    const SentBefore* found = journal.Sent(kKey);
    EXPECT_EQ(found != nullptr && found->pages.contains(1), c.page_sent) << c.name;
    EXPECT_EQ(found != nullptr && found->complete, c.complete) << c.name;
    EXPECT_EQ(fs::exists(dir / "netmail/20.msg"), c.on_disk_20 != "-" && c.file_kept) << c.name;
    EXPECT_EQ(journal.removed_replies(), c.on_disk_20 != "-" && !c.file_kept ? 1 : 0) << c.name;
    // Same message number and record, but a fingerprint one higher: the earlier answer must not be
    // taken for this one.
    EXPECT_EQ(journal.Sent({7, 0xabd, 1}), nullptr) << c.name << ": another content";
  }
}

// The journal holds no page lines here, so the first number, 20, and the files themselves must
// decide. Length is not enough: 21.msg has 300 bytes, more than a header, yet goes because they
// are all zeros.
TEST(AnswerJournalTest, AfterARebootTheShortRepliesOfTheRunAreRemovedAndNoOthers) {
  ScopedTempDir dir;
  fs::create_directories(dir / "netmail");
  dir.Write("netmail/3.msg", "");                       // below the run's numbers
  dir.Write("netmail/20.msg", "");                      // the run's, left empty
  dir.Write("netmail/21.msg", std::string(300, '\0'));  // the run's, zeros only
  dir.Write("netmail/22.msg", Reply('h', 10));          // whole
  dir.Write("KOBU_E.JNL", "KOBU_E JOURNAL before 20\r\n");
  AnswerJournal journal(HostFileSystem(), dir / "KOBU_E.JNL", dir / "netmail");
  EXPECT_EQ(journal.removed_replies(), 2);
  EXPECT_TRUE(fs::exists(dir / "netmail/3.msg"));
  EXPECT_FALSE(fs::exists(dir / "netmail/20.msg"));
  EXPECT_FALSE(fs::exists(dir / "netmail/21.msg"));
  EXPECT_TRUE(fs::exists(dir / "netmail/22.msg"));
}

TEST(AnswerJournalTest, EachRunAppendsItsPartAfterAWholeLine) {
  ScopedTempDir dir;
  fs::create_directories(dir / "netmail");
  dir.Write("KOBU_E.JNL", "KOBU_E JOURNAL before 20\r\nP 7 00");  // a line cut off
  {
    // The inner block ends this journal before the file is read back and opened again.
    AnswerJournal journal(HostFileSystem(), dir / "KOBU_E.JNL", dir / "netmail");
    EXPECT_TRUE(journal.has_earlier_runs());
    journal.Begin(30);
    const std::string reply = Reply('h', 5);
    journal.NotePage(kKey, 1, 30, reply);
    journal.NoteComplete(kKey);
    journal.Sync();  // as every batch of the run ends
    dir.Write("netmail/30.msg", reply);
  }
  const std::string boot = HostFileSystem().BootId();
  // The cut-off "P 7 00" is kept and closed with a line end, so that the new header starts on a
  // line of its own.
  EXPECT_EQ(dir.Read("KOBU_E.JNL"), "KOBU_E JOURNAL before 20\r\nP 7 00\r\nKOBU_E JOURNAL " +
                                        (boot.empty() ? std::string("-") : boot) + " 30\r\n" +
                                        PageLine(1, 30, Reply('h', 5)) +
                                        "D 7 0000000000000abc 1\r\n");
  AnswerJournal next(HostFileSystem(), dir / "KOBU_E.JNL", dir / "netmail");
  ASSERT_NE(next.Sent(kKey), nullptr);
  EXPECT_TRUE(next.Sent(kKey)->complete);
  next.Remove();
  EXPECT_FALSE(fs::exists(dir / "KOBU_E.JNL"));
}

}  // namespace
}  // namespace kobu
