// Interop with the real tosser, CrashMail II 1.7 from Debian (package
// crashmail): it tosses a request packet into the netmail directory, KOBU_E
// answers it there, and the tosser's scan packs the reply into an outbound
// packet for the requester's boss.
//
// The tosser's behaviour that matters to KOBU_E, as these tests pin it down:
// - A tossed netmail lands as a lower-case "N.msg", numbered one above the
//   highest "*.msg" file present in either letter case, and never below 2
//   (1.msg is kept for the highwater mark). Name and subject end at a NUL;
//   the bytes after it are left over from memory. Lines end with a bare CR,
//   the text with a NUL. The attribute word is Private and Sent (0x0009),
//   without Received. The kludges (FMPT from a point, INTL, MSGID) stay as
//   they came.
// - Its scan packs only lower-case "N.msg" files that carry Local and lack
//   Sent. It routes by the INTL and TOPT kludges alone: a reply to a point
//   without TOPT goes to the boss node itself. With ALLOWKILLSENT a packed
//   kill-sent message is deleted, otherwise it gets Sent.
// - With MSG_HIGHWATER every scan writes 1.msg (from "CrashMail II" to
//   "All", subject "HighWater mark") with the highest message number it saw
//   in replyTo, and never packs a message numbered at or below that mark. A
//   toss pays no attention to the mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/mealmaster_writer.h"
#include "common/stored_message.h"
#include "host/files.h"
#include "support/fido_packet.h"
#include "support/host_file_system.h"
#include "support/interop_process.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRobotName = "KOBUSERVE";
constexpr std::string_view kRequesterName = "John Smith";
constexpr std::string_view kRequesterNameUpper = "JOHN SMITH";
constexpr std::string_view kRequestSubject = "Recipe request";
constexpr std::string_view kHelpSubject = "KOBUSERVE - HELP!";
const FidoAddress kOwnNode{2, 250, 101, 0};
const FidoAddress kBossNode{2, 250, 99, 0};
const FidoAddress kRequester{2, 250, 99, 3};
// Binkley outbound name of normal-flavour mail for 2:250/99: net and node
// in hexadecimal, ".out" for a plain packet.
constexpr std::string_view kBossOutboundPacket = "00fa0063.out";

// The help text of the language file written for KOBU_E, as it must arrive.
constexpr std::string_view kHelpLineOne = "This is the help text of the interop test.";
constexpr std::string_view kHelpLineTwo = "Send HELP to KOBUSERVE for this text.";

struct Tools {
  std::optional<fs::path> crashmail;
  std::optional<fs::path> crashwrite;
};

const Tools& FindTools() {
  static const Tools tools{FindProgramOnPath("crashmail"), FindProgramOnPath("crashwrite")};
  return tools;
}

std::string MissingToolsMessage() {
  std::string text =
      "crashmail and crashwrite (Debian package crashmail) are needed by the interop tests "
      "and were not found on PATH; scripts/test-all.sh installs them (apt-get install crashmail)";
  if (std::getenv("CI") != nullptr) text += "; CI must install them before running the tests";
  return text;
}

enum class Highwater { kOff, kOn };

// The tosser's configuration; every "@ROOT@" stands for the site's directory
// (absolute, as the tosser wants its paths). Dupe checking is off: every
// request carries a fresh MSGID, but two written in the same second may
// share one, and the second would go to BAD.
constexpr std::string_view kCrashmailPrefs =
    "; Our node 2:250/101 with one link, 2:250/99, the boss of the requesting\n"
    "; point 2:250/99.3. The link has no packer, so its netmail goes out as\n"
    "; plain packets (00fa0063.out) in the outbound directory.\n"
    "SYSOP \"Interop Sysop\"\n"
    "LOGFILE \"@ROOT@/crashmail.log\"\n"
    "LOGLEVEL 3\n"
    "DUPEFILE \"@ROOT@/crashmail.dupes\" 200\n"
    "DUPEMODE IGNORE\n"
    "STATSFILE \"@ROOT@/crashmail.stats\"\n"
    "DEFAULTZONE 2\n"
    "INBOUND \"@ROOT@/inbound\"\n"
    "OUTBOUND \"@ROOT@/outbound\"\n"
    "TEMPDIR \"@ROOT@/tmp\"\n"
    "CREATEPKTDIR \"@ROOT@/createpkt\"\n"
    "PACKETDIR \"@ROOT@/packets\"\n"
    "ALLOWKILLSENT\n"
    "@HIGHWATER@"
    "AKA 2:250/101.0\n"
    "DOMAIN \"FidoNet\"\n"
    "NODE 2:250/99.0 \"\" \"\"\n"
    "ROUTE \"*:*/*.*\" \"2:250/99.0\" 2:250/101.0\n"
    "NETMAIL \"NETMAIL\" 2:250/101.0 MSG \"@ROOT@/netmail\"\n"
    "AREA \"BAD\" 2:250/101.0 MSG \"@ROOT@/bad\"\n";

std::string CrashmailPrefs(const fs::path& root, Highwater highwater) {
  std::string prefs(kCrashmailPrefs);
  ReplaceAll(prefs, "@ROOT@", root.string());
  ReplaceAll(prefs, "@HIGHWATER@", highwater == Highwater::kOn ? "MSG_HIGHWATER\n" : "");
  return prefs;
}

std::vector<std::string> FileNames(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return "[" + text + "]";
}

// One BBS in a temp directory: the tosser's configuration and directories.
class CrashmailSite {
 public:
  explicit CrashmailSite(Highwater highwater) {
    for (const char* directory :
         {"inbound", "outbound", "packets", "createpkt", "tmp", "netmail", "bad", "mailer"}) {
      fs::create_directories(dir_ / directory);
    }
    prefs_ = dir_ / "crashmail.prefs";
    dir_.Write("crashmail.prefs", CrashmailPrefs(dir_.path(), highwater));
  }

  const fs::path& root() const { return dir_.path(); }
  fs::path netmail() const { return dir_ / "netmail"; }
  fs::path outbound() const { return dir_ / "outbound"; }
  const ScopedTempDir& dir() const { return dir_; }

  ProgramOutcome Crashmail(const std::vector<std::string>& commands) const {
    std::vector<std::string> arguments{"SETTINGS", prefs_.string()};
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    return RunInteropProgram(*FindTools().crashmail, arguments, root());
  }

  // Has crashwrite write a request from the point to the robot, as the
  // point's own software would, and puts the packet into the inbound
  // directory as the mailer would. Returns the packed message as decoded.
  std::optional<PackedMessage> SendRequest(std::string_view text) {
    dir_.Write("request.txt", text);
    fs::path mailer = dir_ / "mailer";
    ProgramOutcome written = RunInteropProgram(
        *FindTools().crashwrite,
        {"DIR", mailer.string(), "FROMNAME", std::string(kRequesterName), "FROMADDR",
         kRequester.Text(), "TONAME", std::string(kRobotName), "TOADDR", "2:250/101", "SUBJECT",
         std::string(kRequestSubject), "TEXT", (dir_ / "request.txt").string()},
        root());
    EXPECT_TRUE(written.Succeeded()) << written.Describe();
    std::vector<std::string> packets = FileNames(mailer);
    EXPECT_EQ(packets.size(), 1u) << JoinNames(packets);
    if (packets.size() != 1) return std::nullopt;
    std::string bytes = dir_.Read("mailer/" + packets[0]);
    PacketDecodeResult decoded = DecodePacket(bytes);
    EXPECT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.packet.messages.size(), 1u);
    fs::rename(mailer / packets[0], dir_ / "inbound" / packets[0]);
    if (!decoded.ok() || decoded.packet.messages.size() != 1) return std::nullopt;
    EXPECT_EQ(decoded.packet.header.orig, kRequester);
    EXPECT_EQ(decoded.packet.header.dest, kOwnNode);
    return decoded.packet.messages[0];
  }

  std::vector<std::string> NetmailNames() const { return FileNames(netmail()); }
  std::vector<std::string> InboundNames() const { return FileNames(dir_ / "inbound"); }
  std::vector<std::string> BadNames() const { return FileNames(dir_ / "bad"); }

  void WriteNetmail(std::string_view name, const StoredMessage& message) const {
    dir_.Write("netmail/" + std::string(name), EncodeStoredMessage(message));
  }
  std::string ReadNetmailBytes(std::string_view name) const {
    return dir_.Read("netmail/" + std::string(name));
  }
  std::optional<StoredMessage> ReadNetmail(std::string_view name) const {
    return DecodeStoredMessage(ReadNetmailBytes(name));
  }

  // Every message in the outbound packets; a packet that does not decode or
  // a bundle fails the test.
  std::vector<PackedMessage> OutboundMessages() const {
    std::vector<std::string> problems;
    std::vector<PackedMessage> messages = ReadOutboundMessages(outbound(), problems);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    return messages;
  }

 private:
  ScopedTempDir dir_;
  fs::path prefs_;
};

std::vector<std::string> NewNames(const std::vector<std::string>& before,
                                  const std::vector<std::string>& after) {
  std::vector<std::string> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(added));
  return added;
}

// A reply as KOBU_E writes it: from the robot at 2:250/101.0 to the
// requester at 2:250/99.3, private, kill-sent and local, with the kludge
// lines INTL, MSGID, PID, FLAGS and (for a point) TOPT, lines ending CR LF,
// the text ending with the trailer and a NUL.
StoredMessage ReplyMessage(int attribute, bool with_topt) {
  StoredMessage reply;
  reply.from_user_name = std::string(kRobotName);
  reply.to_user_name = std::string(kRequesterNameUpper);
  reply.subject = std::string(kHelpSubject);
  reply.date_time = "07 Mar 96  09:05:03";
  reply.cost = 29;
  reply.orig_zone = 2;
  reply.orig_net = 250;
  reply.orig_node = 101;
  reply.orig_point = 0;
  reply.dest_zone = 2;
  reply.dest_net = 250;
  reply.dest_node = 99;
  reply.dest_point = 3;
  reply.attribute = attribute;
  reply.body =
      "\x01INTL 2:250/99.3 2:250/101.0 \r\n"
      "\x01MSGID: 2:250/101 3f0a9c1e\r\n"
      "\x01PID: KOBU_E 1.00 interop\r\n"
      "\x01"
      "FLAGS DIR\r\n";
  if (with_topt) reply.body += "\x01TOPT 3\r\n";
  reply.body += std::string(kHelpLineOne) + "\r\n" + std::string(kHelpLineTwo) +
                "\r\n---\r\n* Origin: KOBU_E1.00 interop, 03-07-1996 (2:250/101.0)\r\n";
  reply.body.push_back('\0');
  return reply;
}

constexpr int kReplyAttribute = kAttributePrivate | kAttributeKillSent | kAttributeLocal;
static_assert(kReplyAttribute == 0x0181);

StoredMessage OldMessage() {
  StoredMessage message;
  message.from_user_name = "Sysop";
  message.to_user_name = "Someone";
  message.subject = "old mail";
  message.dest_net = 250;
  message.dest_node = 1;
  message.orig_net = 250;
  message.orig_node = 101;
  message.attribute = kAttributePrivate | kAttributeSent;
  message.body = std::string("old\r") + '\0';
  return message;
}

bool Contains(const std::vector<std::string>& lines, std::string_view wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The request as crashwrite packed it, which the toss must store unchanged.
void ExpectRequestPacket(const PackedMessage& sent) {
  EXPECT_EQ(sent.from_user_name, kRequesterName);
  EXPECT_EQ(sent.to_user_name, kRobotName);
  EXPECT_EQ(sent.subject, kRequestSubject);
  EXPECT_EQ(sent.origin, kRequester);
  EXPECT_EQ(sent.destination, kOwnNode);
  EXPECT_EQ(sent.fmpt, "3");
  EXPECT_EQ(sent.intl, "2:250/101 2:250/99");
  ASSERT_TRUE(sent.msgid.has_value());
  EXPECT_EQ(sent.msgid->rfind("2:250/99.3 ", 0), 0u) << *sent.msgid;
  EXPECT_EQ(sent.lines.text, std::vector<std::string>{"HELP"});
}

// The stored message the toss made from `sent`.
void ExpectTossedRequest(const StoredMessage& tossed, const PackedMessage& sent) {
  EXPECT_EQ(tossed.from_user_name, kRequesterName);
  EXPECT_EQ(tossed.to_user_name, kRobotName);
  EXPECT_EQ(tossed.subject, kRequestSubject);
  EXPECT_EQ(tossed.dest_net, 250);
  EXPECT_EQ(tossed.dest_node, 101);
  EXPECT_EQ(tossed.orig_net, 250);
  EXPECT_EQ(tossed.orig_node, 99);
  // Private and Sent; Received is left for KOBU_E to set.
  EXPECT_EQ(tossed.attribute, kAttributePrivate | kAttributeSent);
  // The text as it came, kludges included, lines ending in a bare CR, then
  // the NUL that ends a stored message's text.
  EXPECT_EQ(tossed.body, sent.text + std::string(1, '\0'));
  EXPECT_EQ(tossed.body.find('\n'), std::string::npos);
  MessageLines lines = SplitMessageLines(tossed.body);
  EXPECT_EQ(KludgeValue(lines.kludges, "FMPT"), "3");
  EXPECT_EQ(KludgeValue(lines.kludges, "INTL"), "2:250/101 2:250/99");
  EXPECT_EQ(KludgeValue(lines.kludges, "MSGID"), sent.msgid);
  EXPECT_EQ(lines.text, std::vector<std::string>{"HELP"});
}

class CrashmailInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FindTools().crashmail || !FindTools().crashwrite) FAIL() << MissingToolsMessage();
  }
};

TEST_F(CrashmailInteropTest, TossedRequestLandsAsLowerCaseMsgWithItsKludges) {
  CrashmailSite site(Highwater::kOff);
  std::optional<PackedMessage> sent = site.SendRequest("HELP\r");
  ASSERT_TRUE(sent.has_value());
  ExpectRequestPacket(*sent);

  ProgramOutcome toss = site.Crashmail({"TOSS"});
  ASSERT_TRUE(toss.Succeeded()) << toss.Describe();
  EXPECT_TRUE(site.InboundNames().empty()) << JoinNames(site.InboundNames());
  EXPECT_TRUE(site.BadNames().empty()) << JoinNames(site.BadNames());
  ASSERT_EQ(site.NetmailNames(), std::vector<std::string>{"2.msg"}) << toss.Describe();
  std::optional<StoredMessage> tossed = site.ReadNetmail("2.msg");
  ASSERT_TRUE(tossed.has_value());
  ExpectTossedRequest(*tossed, *sent);
}

TEST_F(CrashmailInteropTest, TossNumbersAboveTheHighestMessageFileOfEitherCase) {
  const struct {
    std::vector<std::string> present;
    std::string expected;
  } kCases[] = {
      {{}, "2.msg"},        {{"1.msg"}, "2.msg"},          {{"5.msg"}, "6.msg"},
      {{"7.MSG"}, "8.msg"}, {{"3.msg", "9.txt"}, "4.msg"}, {{"2.msg", "4.msg"}, "5.msg"},
  };
  for (const auto& c : kCases) {
    CrashmailSite site(Highwater::kOff);
    for (const std::string& name : c.present) site.WriteNetmail(name, OldMessage());
    std::vector<std::string> before = site.NetmailNames();
    ASSERT_TRUE(site.SendRequest("HELP\r").has_value()) << JoinNames(c.present);
    ProgramOutcome toss = site.Crashmail({"TOSS"});
    ASSERT_TRUE(toss.Succeeded()) << JoinNames(c.present) << toss.Describe();
    EXPECT_EQ(NewNames(before, site.NetmailNames()), std::vector<std::string>{c.expected})
        << JoinNames(c.present);
  }
}

TEST_F(CrashmailInteropTest, HandMadeReplyIsPackedForThePointViaItsBoss) {
  CrashmailSite site(Highwater::kOff);
  site.WriteNetmail("3.msg", ReplyMessage(kReplyAttribute, /*with_topt=*/true));
  ProgramOutcome scan = site.Crashmail({"SCAN"});
  ASSERT_TRUE(scan.Succeeded()) << scan.Describe();

  OutboundFiles files = FindOutboundFiles(site.outbound());
  ASSERT_EQ(files.packets, std::vector<fs::path>{site.outbound() / kBossOutboundPacket})
      << scan.Describe();
  EXPECT_TRUE(files.bundles.empty());
  PacketDecodeResult decoded =
      DecodePacket(site.dir().Read("outbound/" + std::string(kBossOutboundPacket)));
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.packet.header.orig, kOwnNode);
  EXPECT_EQ(decoded.packet.header.dest, kBossNode);
  EXPECT_TRUE(decoded.packet.header.type_2_plus);
  ASSERT_EQ(decoded.packet.messages.size(), 1u);

  const PackedMessage& packed = decoded.packet.messages[0];
  EXPECT_EQ(packed.from_user_name, kRobotName);
  EXPECT_EQ(packed.to_user_name, kRequesterNameUpper);
  EXPECT_EQ(packed.subject, kHelpSubject);
  EXPECT_EQ(packed.date_time, "07 Mar 96  09:05:03");
  EXPECT_NE(packed.attribute & kAttributePrivate, 0);
  EXPECT_EQ(packed.dest_net, 250);
  EXPECT_EQ(packed.dest_node, 99);
  EXPECT_EQ(packed.orig_net, 250);
  EXPECT_EQ(packed.orig_node, 101);
  EXPECT_EQ(packed.intl, "2:250/99.3 2:250/101.0 ");
  EXPECT_EQ(packed.intl_destination, kRequester);
  EXPECT_EQ(packed.intl_origin, kOwnNode);
  EXPECT_EQ(packed.topt, "3");
  EXPECT_EQ(packed.msgid, "2:250/101 3f0a9c1e");
  EXPECT_EQ(packed.destination, kRequester);
  EXPECT_EQ(packed.origin, kOwnNode);
  EXPECT_TRUE(Contains(packed.lines.text, kHelpLineOne));
  EXPECT_TRUE(Contains(packed.lines.text, kHelpLineTwo));
  // Kill-sent: gone from the netmail directory once packed.
  EXPECT_TRUE(site.NetmailNames().empty()) << JoinNames(site.NetmailNames());
}

TEST_F(CrashmailInteropTest, ScanPacksOnlyLowerCaseLocalUnsentMessages) {
  enum class After { kDeleted, kUnchanged, kMarkedSent };
  const struct {
    const char* name;
    int attribute;
    bool with_topt;
    bool exported;
    int destination_point;
    After after;
  } kCases[] = {
      {"3.msg", kReplyAttribute, true, true, 3, After::kDeleted},
      // The upper-case name is never opened by the scan.
      {"3.MSG", kReplyAttribute, true, false, 0, After::kUnchanged},
      {"3.msg", kAttributePrivate | kAttributeKillSent, true, false, 0, After::kUnchanged},
      {"3.msg", kReplyAttribute | kAttributeSent, true, false, 0, After::kUnchanged},
      // Without TOPT the point is lost: the boss node itself gets the reply.
      {"3.msg", kReplyAttribute, false, true, 0, After::kDeleted},
      {"3.msg", kAttributePrivate | kAttributeLocal, true, true, 3, After::kMarkedSent},
  };
  for (const auto& c : kCases) {
    CrashmailSite site(Highwater::kOff);
    StoredMessage reply = ReplyMessage(c.attribute, c.with_topt);
    site.WriteNetmail(c.name, reply);
    const std::string written = EncodeStoredMessage(reply);
    ProgramOutcome scan = site.Crashmail({"SCAN"});
    ASSERT_TRUE(scan.Succeeded()) << c.name << " " << c.attribute << scan.Describe();

    std::vector<PackedMessage> messages = site.OutboundMessages();
    ASSERT_EQ(messages.size(), c.exported ? 1u : 0u) << c.name << " " << c.attribute;
    if (c.exported) {
      EXPECT_EQ(messages[0].subject, kHelpSubject) << c.name << " " << c.attribute;
      EXPECT_EQ(messages[0].destination, (FidoAddress{2, 250, 99, c.destination_point}))
          << c.name << " " << c.attribute;
    }
    switch (c.after) {
      case After::kDeleted:
        EXPECT_TRUE(site.NetmailNames().empty()) << c.name << " " << c.attribute;
        break;
      case After::kUnchanged:
        EXPECT_EQ(site.ReadNetmailBytes(c.name), written) << c.name << " " << c.attribute;
        break;
      case After::kMarkedSent: {
        std::optional<StoredMessage> after = site.ReadNetmail(c.name);
        ASSERT_TRUE(after.has_value()) << c.name;
        EXPECT_EQ(after->attribute, c.attribute | kAttributeSent) << c.name << " " << c.attribute;
        EXPECT_EQ(after->body, reply.body) << c.name << " " << c.attribute;
        break;
      }
    }
  }
}

TEST_F(CrashmailInteropTest, HighwaterTossLandsAsInPlainMode) {
  CrashmailSite site(Highwater::kOn);
  std::optional<PackedMessage> sent = site.SendRequest("HELP\r");
  ASSERT_TRUE(sent.has_value());
  ProgramOutcome toss = site.Crashmail({"TOSS"});
  ASSERT_TRUE(toss.Succeeded()) << toss.Describe();
  // The toss itself writes no mark.
  ASSERT_EQ(site.NetmailNames(), std::vector<std::string>{"2.msg"}) << toss.Describe();
  std::optional<StoredMessage> tossed = site.ReadNetmail("2.msg");
  ASSERT_TRUE(tossed.has_value());
  ExpectTossedRequest(*tossed, *sent);
}

// The mark a scan in highwater mode leaves in 1.msg.
void ExpectHighwaterMark(const CrashmailSite& site, int mark) {
  std::optional<StoredMessage> one = site.ReadNetmail("1.msg");
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->from_user_name, "CrashMail II");
  EXPECT_EQ(one->to_user_name, "All");
  EXPECT_EQ(one->subject, "HighWater mark");
  EXPECT_EQ(one->reply_to, mark);
  EXPECT_EQ(one->attribute, kAttributePrivate | kAttributeSent);
}

TEST_F(CrashmailInteropTest, HighwaterMarkIsTheHighestNumberTheScanSaw) {
  CrashmailSite site(Highwater::kOn);
  ASSERT_TRUE(site.SendRequest("HELP\r").has_value());
  ASSERT_TRUE(site.Crashmail({"TOSS"}).Succeeded());
  // Nothing to pack: the mark still moves up to the tossed request.
  ProgramOutcome scan = site.Crashmail({"SCAN"});
  ASSERT_TRUE(scan.Succeeded()) << scan.Describe();
  EXPECT_EQ(site.NetmailNames(), (std::vector<std::string>{"1.msg", "2.msg"}));
  ExpectHighwaterMark(site, 2);
  EXPECT_TRUE(site.OutboundMessages().empty());

  site.WriteNetmail("3.msg", ReplyMessage(kReplyAttribute, true));
  scan = site.Crashmail({"SCAN"});
  ASSERT_TRUE(scan.Succeeded()) << scan.Describe();
  EXPECT_EQ(site.OutboundMessages().size(), 1u);
  EXPECT_EQ(site.NetmailNames(), (std::vector<std::string>{"1.msg", "2.msg"}));
  ExpectHighwaterMark(site, 3);
}

TEST_F(CrashmailInteropTest, HighwaterNeverPacksAMessageAtOrBelowTheMark) {
  CrashmailSite site(Highwater::kOn);
  ASSERT_TRUE(site.SendRequest("HELP\r").has_value());
  ASSERT_TRUE(site.Crashmail({"TOSS"}).Succeeded());
  for (const char* name : {"3.msg", "4.msg", "5.msg"}) {
    site.WriteNetmail(name, ReplyMessage(kReplyAttribute, true));
  }
  ASSERT_TRUE(site.Crashmail({"SCAN"}).Succeeded());
  EXPECT_EQ(site.OutboundMessages().size(), 3u);
  EXPECT_EQ(site.NetmailNames(), (std::vector<std::string>{"1.msg", "2.msg"}));
  ExpectHighwaterMark(site, 5);
  fs::remove(site.outbound() / kBossOutboundPacket);

  // The next toss ignores the mark and numbers above the files present.
  ASSERT_TRUE(site.SendRequest("HELP\r").has_value());
  ASSERT_TRUE(site.Crashmail({"TOSS"}).Succeeded());
  EXPECT_EQ(site.NetmailNames(), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));

  const struct {
    const char* name;
    bool exported;
  } kCases[] = {{"4.msg", false}, {"5.msg", false}, {"6.msg", true}};
  for (const auto& c : kCases) {
    StoredMessage reply = ReplyMessage(kReplyAttribute, true);
    site.WriteNetmail(c.name, reply);
    ProgramOutcome scan = site.Crashmail({"SCAN"});
    ASSERT_TRUE(scan.Succeeded()) << c.name << scan.Describe();
    EXPECT_EQ(site.OutboundMessages().size(), c.exported ? 1u : 0u) << c.name;
    std::vector<std::string> names = site.NetmailNames();
    EXPECT_EQ(Contains(names, c.name), !c.exported) << c.name << " " << JoinNames(names);
    if (!c.exported) {
      EXPECT_EQ(site.ReadNetmailBytes(c.name), EncodeStoredMessage(reply)) << c.name;
      fs::remove(site.netmail() / c.name);
    }
    fs::remove(site.outbound() / kBossOutboundPacket);
  }
  ExpectHighwaterMark(site, 6);
}

// ---------------------------------------------------------------------------
// KOBU_E between the toss and the scan.

constexpr std::string_view kKobuLanguageFile =
    "Language file of the interop test\r\n"
    "$---\r\n$KOBUSERVE_USERNAME\r\n$---\r\nKOBUSERVE\r\n"
    "$---\r\n$CMD-HELP\r\n$---\r\nHELP\r\n"
    "$---\r\n$HELPRESP\r\n$---\r\n"
    "This is the help text of the interop test.\r\n"
    "Send %HELP% to %KOBUUSER% for this text.\r\n"
    "$---\r\n$DBLRESP\r\n$---\r\nThe databases:\r\n%DBLONG%\r\n"
    "$---\r\n$FOUND\r\n$---\r\nFound for you:\r\n"
    "$---\r\n$FAILED\r\n$---\r\nNothing found.\r\n"
    "$---\r\n$ALLTITLE\r\n$---\r\nAll titles:\r\n"
    "$---\r\n$YTITLES\r\n$---\r\nThe title list may be asked for.\r\n"
    "$---\r\n$NTITLES\r\n$---\r\nThe title list is not sent.\r\n"
    "$---\r\n$ALLCAT\r\n$---\r\nAll categories:\r\n"
    "$---\r\n$YCAT\r\n$---\r\nThe category list may be asked for.\r\n"
    "$---\r\n$NCAT\r\n$---\r\nThe category list is not sent.\r\n"
    "$---\r\n$!MSG\r\n$---\r\nToo many messages.\r\n"
    "$---\r\n$!REQ\r\n$---\r\nToo many requests.\r\n"
    "$---\r\n$EOF\r\n$---\r\n";

// KOBU_E's configuration; "@NETMAIL@" stands for the tosser's netmail
// directory, given as a host path.
constexpr std::string_view kKobuConfig =
    "2,250,101,0 ; our address: zone, net, node, point\r\n"
    ".\\KOBU_E.LOG\r\n"
    ".\\KOBU_E.LNG\r\n"
    "@NETMAIL@/\r\n"
    "5,5\r\n"
    "Interop BBS\r\n"
    "Sam\r\n"
    "Sysop\r\n"
    "\"\"\r\n"
    "1\r\n"
    ".\\DB\\,TEST,\"Interop recipes\",Y,Y\r\n";

// Configuration, language file and a database directory with its count
// files, so that KOBU_E can start in the site's directory and answer help
// and database-list requests (which read no recipe).
void WriteKobuFiles(const CrashmailSite& site) {
  std::string config(kKobuConfig);
  ReplaceAll(config, "@NETMAIL@", site.netmail().string());
  site.dir().Write("KOBU_E.CFG", config);
  site.dir().Write("KOBU_E.LNG", kKobuLanguageFile);
  site.dir().Write("DB/KOBU_ET.MAX", "0\r\n");
  site.dir().Write("DB/KOBU_EC.MAX", "0\r\n");
}

ProgramOutcome RunKobu(const CrashmailSite& site) {
  return RunInteropProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, site.root());
}

// The help reply as the scan packed it.
void ExpectPackedHelpReply(const PackedMessage& packed) {
  EXPECT_EQ(packed.from_user_name, kRobotName);
  // KOBU_E addresses the reply with the requester's name as it upper-cased it.
  EXPECT_EQ(packed.to_user_name, kRequesterNameUpper);
  EXPECT_EQ(packed.subject, kHelpSubject);
  EXPECT_EQ(packed.intl, "2:250/99.3 2:250/101.0 ");
  EXPECT_EQ(packed.topt, "3");
  EXPECT_EQ(packed.destination, kRequester);
  EXPECT_EQ(packed.origin, kOwnNode);
  ASSERT_TRUE(packed.msgid.has_value());
  EXPECT_EQ(packed.msgid->rfind("2:250/101 ", 0), 0u) << *packed.msgid;
  EXPECT_EQ(packed.msgid->size(), std::string_view("2:250/101 3f0a9c1e").size()) << *packed.msgid;
  EXPECT_TRUE(Contains(packed.lines.text, kHelpLineOne));
  EXPECT_TRUE(Contains(packed.lines.text, kHelpLineTwo));
}

// The whole round: tossed in, answered, packed out.
TEST_F(CrashmailInteropTest, KobuAnswersATossedRequestAndTheScanPacksTheReply) {
  CrashmailSite site(Highwater::kOff);
  ASSERT_TRUE(site.SendRequest("HELP\r").has_value());
  ProgramOutcome toss = site.Crashmail({"TOSS"});
  ASSERT_TRUE(toss.Succeeded()) << toss.Describe();
  ASSERT_EQ(site.NetmailNames(), std::vector<std::string>{"2.msg"});

  WriteKobuFiles(site);
  ProgramOutcome kobu = RunKobu(site);
  ASSERT_TRUE(kobu.Succeeded()) << kobu.Describe();
  std::optional<StoredMessage> request = site.ReadNetmail("2.msg");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->attribute, kAttributePrivate | kAttributeSent | kAttributeReceived);
  // The tosser packs only lower-case names.
  ASSERT_EQ(site.NetmailNames(), (std::vector<std::string>{"2.msg", "3.msg"})) << kobu.Describe();
  std::optional<StoredMessage> reply = site.ReadNetmail("3.msg");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->attribute, kReplyAttribute);

  ProgramOutcome scan = site.Crashmail({"SCAN"});
  ASSERT_TRUE(scan.Succeeded()) << scan.Describe();
  OutboundFiles files = FindOutboundFiles(site.outbound());
  ASSERT_EQ(files.packets, std::vector<fs::path>{site.outbound() / kBossOutboundPacket})
      << scan.Describe();
  std::vector<PackedMessage> messages = site.OutboundMessages();
  ASSERT_EQ(messages.size(), 1u) << scan.Describe();
  ExpectPackedHelpReply(messages[0]);
  EXPECT_EQ(site.NetmailNames(), std::vector<std::string>{"2.msg"});

  // A second run of both finds nothing new to answer or to pack.
  kobu = RunKobu(site);
  ASSERT_TRUE(kobu.Succeeded()) << kobu.Describe();
  EXPECT_EQ(site.NetmailNames(), std::vector<std::string>{"2.msg"});
  ASSERT_TRUE(site.Crashmail({"SCAN"}).Succeeded());
  EXPECT_EQ(site.OutboundMessages().size(), 1u);
}

// In highwater mode the tosser's mark can stand above the highest file
// present (the replies it packed were deleted), the next request is tossed
// below it, and a reply numbered right above that request would never be
// packed: KOBU_E numbers its replies above the mark in 1.msg.
TEST_F(CrashmailInteropTest, KobuReplyAboveAStaleHighwaterMarkIsPacked) {
  CrashmailSite site(Highwater::kOn);
  WriteKobuFiles(site);

  // First round: one request with two commands, two replies (3 and 4).
  ASSERT_TRUE(site.SendRequest("HELP\rDBLIST\r").has_value());
  ASSERT_TRUE(site.Crashmail({"TOSS"}).Succeeded());
  ASSERT_EQ(site.NetmailNames(), std::vector<std::string>{"2.msg"});
  ProgramOutcome kobu = RunKobu(site);
  ASSERT_TRUE(kobu.Succeeded()) << kobu.Describe();
  ASSERT_EQ(site.NetmailNames(), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}))
      << kobu.Describe();
  ASSERT_TRUE(site.Crashmail({"SCAN"}).Succeeded());
  EXPECT_EQ(site.OutboundMessages().size(), 2u);
  ExpectHighwaterMark(site, 4);
  fs::remove(site.outbound() / kBossOutboundPacket);

  // Second round: the request lands as 3.msg, below the mark.
  ASSERT_TRUE(site.SendRequest("HELP\r").has_value());
  ASSERT_TRUE(site.Crashmail({"TOSS"}).Succeeded());
  ASSERT_EQ(site.NetmailNames(), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
  kobu = RunKobu(site);
  ASSERT_TRUE(kobu.Succeeded()) << kobu.Describe();
  ProgramOutcome scan = site.Crashmail({"SCAN"});
  ASSERT_TRUE(scan.Succeeded()) << scan.Describe();
  std::vector<PackedMessage> messages = site.OutboundMessages();
  ASSERT_EQ(messages.size(), 1u) << "netmail " << JoinNames(site.NetmailNames()) << "\n"
                                 << scan.Describe();
  ExpectPackedHelpReply(messages[0]);
}

// A recipe whose directions plant a kludge line that would route the reply
// to 9:9/9, a second MSGID, and a fake tear and Origin line: in a database
// from elsewhere (the reply quotes the planted lines with "?" for the byte
// 1), and in a web recipe and a Meal-Master text imported by KOBUEIMP (which
// stores a blank for it). The tosser routes the reply to the requester.
TEST_F(CrashmailInteropTest, KludgesPlantedInARecipeDoNotRouteTheReply) {
  const struct {
    std::string name;
    std::string file;  // imported by KOBUEIMP; empty: the database is written as it is
    std::string content;
  } kCases[] = {
      {"database from elsewhere", "", ""},
      {"web recipe", "routed.json",
       R"json({"@context": "https://schema.org", "@type": "Recipe", "name": "Routed Soup",
           "recipeIngredient": ["1 cup water"],
           "recipeInstructions": "Boil.\n\u0001INTL 9:9/9 2:250/101\n\u0001MSGID: 9:9/9 0badc0de\n--- fake\n * Origin: planted (9:9/9)"})json"},
      {"Meal-Master text", "routed.mmf",
       "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: Routed Soup\r\n"
       " Categories: Soups\r\n      Yield: 2 Servings\r\n\r\n      1 c  Water\r\n\r\n"
       "  Boil.\r\n\x01INTL 9:9/9 2:250/101\r\n\x01MSGID: 9:9/9 0badc0de\r\n--- fake\r\n"
       " * Origin: planted (9:9/9)\r\n\r\nMMMMM\r\n"},
  };
  for (const auto& c : kCases) {
    CrashmailSite site(Highwater::kOff);
    WriteKobuFiles(site);
    if (c.file.empty()) {
      Recipe recipe;
      recipe.title = "ROUTED SOUP";
      recipe.categories = {"Soups"};
      recipe.yield = 2;
      recipe.yield_unit = "Servings";
      recipe.ingredients = {{1.0, "c ", "Water"}};
      recipe.directions = {"Boil.", "\x01INTL 9:9/9 2:250/101", "\x01MSGID: 9:9/9 0badc0de",
                           "--- fake", " * Origin: planted (9:9/9)"};
      AppendRecipes(HostFileSystem(), site.root() / "DB", {recipe});
    } else {
      site.dir().Write(c.file, c.content);
      ProgramOutcome import = RunInteropProgram(KOBUEIMP_PATH, {"DB/", c.file}, site.root());
      ASSERT_TRUE(import.Succeeded()) << c.name << import.Describe();
    }
    ASSERT_TRUE(site.SendRequest("GET: routed\r").has_value()) << c.name;
    ASSERT_TRUE(site.Crashmail({"TOSS"}).Succeeded()) << c.name;
    ProgramOutcome kobu = RunKobu(site);
    ASSERT_TRUE(kobu.Succeeded()) << c.name << kobu.Describe();
    ASSERT_EQ(site.NetmailNames(), (std::vector<std::string>{"2.msg", "3.msg"}))
        << c.name << kobu.Describe();
    const std::string reply = site.ReadNetmailBytes("3.msg").substr(kMessageHeaderSize);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '\x01'), 5)
        << c.name << ": INTL, MSGID, PID, FLAGS, TOPT only\n"
        << reply;

    ProgramOutcome scan = site.Crashmail({"SCAN"});
    ASSERT_TRUE(scan.Succeeded()) << c.name << scan.Describe();
    OutboundFiles files = FindOutboundFiles(site.outbound());
    EXPECT_EQ(files.packets, std::vector<fs::path>{site.outbound() / kBossOutboundPacket})
        << c.name << scan.Describe();
    std::vector<PackedMessage> messages = site.OutboundMessages();
    ASSERT_EQ(messages.size(), 1u) << c.name << scan.Describe();
    EXPECT_EQ(messages[0].intl, "2:250/99.3 2:250/101.0 ") << c.name;
    EXPECT_EQ(messages[0].destination, kRequester) << c.name;
    // The planted line is quoted as text: "?" or a blank where the byte 1 was.
    const std::string shown = c.file.empty() ? "?" : " ";
    EXPECT_TRUE(std::any_of(messages[0].lines.text.begin(), messages[0].lines.text.end(),
                            [&](const std::string& line) {
                              return line == shown + "INTL 9:9/9 2:250/101" ||
                                     line == "INTL 9:9/9 2:250/101";
                            }))
        << c.name << "\n"
        << reply;
    EXPECT_EQ(site.dir().Read("crashmail.log").find("9:9/9"), std::string::npos)
        << c.name << "\n"
        << site.dir().Read("crashmail.log");
  }
}

}  // namespace
}  // namespace kobu::testing
