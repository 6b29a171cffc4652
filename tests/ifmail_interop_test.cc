// Interop with Debian's FidoNet-Internet gateway ifmail (package ifgate): an
// Internet mail asking for a recipe goes through ifmail into a packet, the
// tosser (crashmail) tosses it into the netmail directory, KOBU_E answers,
// the tosser's scan packs the reply for the gateway, and iftoss turns it
// back into an Internet mail, handed to a "sendmail" that keeps it. The mail
// must reach the person who wrote in and hold the recipe.
//
// The BBS is 2:250/101 and runs ifmail beside the robot as its point
// 2:250/101.1, which is not the fixed gateway address: the reply finds its
// way by the kludges ifmail writes. What ifmail does that matters here, as
// the test pins it down:
// - Without an alias database it writes "REPLYADDR: <the sender>" and
//   "REPLYTO: <its own address> UUCP", whatever its magic name, and a MSGID
//   that names the mail's domain; no INTL.
// - iftoss takes the address from a "To: " first line when the message's
//   to-name is its magic name ("UUCP" in Debian's configuration) or when it
//   has none; otherwise it mails the to-name at the FTN domain.
// - It reads one packet on standard input and takes only packets addressed
//   to itself.
//
// The programs come out of the package (scripts/install-ifmail.sh, which
// scripts/test-all.sh runs) into build/tools/ifmail, or the directory in
// KOBU_IFMAIL_DIR. Without them the tests fail under CI and are skipped
// elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fido_packet.h"
#include "support/interop_process.h"
#include "support/recipe_corpus.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

struct IfmailTools {
  std::optional<fs::path> ifmail;
  std::optional<fs::path> iftoss;
  fs::path maptabs;
  std::optional<fs::path> crashmail;
  bool found() const { return ifmail && iftoss && crashmail; }
};

fs::path IfmailDirectory() {
  const char* directory = std::getenv("KOBU_IFMAIL_DIR");
  if (directory != nullptr && *directory != '\0') return directory;
  return fs::path(KOBU_SOURCE_DIR) / "build" / "tools" / "ifmail";
}

const IfmailTools& FindIfmailTools() {
  static const IfmailTools tools = [] {
    const fs::path programs = IfmailDirectory() / "usr" / "lib" / "ifmail";
    IfmailTools found;
    found.ifmail = FindProgramOnPath((programs / "ifmail").string());
    found.iftoss = FindProgramOnPath((programs / "iftoss").string());
    found.maptabs = programs / "maptabs";
    found.crashmail = FindProgramOnPath("crashmail");
    return found;
  }();
  return tools;
}

bool ToolsRequired() { return std::getenv("CI") != nullptr || RecipeCorpusRequired(); }

std::string MissingToolsMessage() {
  return "ifmail and iftoss (taken out of Debian's package ifgate by scripts/install-ifmail.sh "
         "into " +
         IfmailDirectory().string() +
         ", or in KOBU_IFMAIL_DIR) and crashmail (package crashmail, on PATH) are needed; "
         "scripts/test-all.sh puts them there";
}

// The tosser at 2:250/101 with two links: its boss 2:250/99 and the
// gateway, its own point 2:250/101.1, whose netmail goes out in the point
// directory 00fa0065.pnt.
constexpr std::string_view kCrashmailPrefs =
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
    "AKA 2:250/101.0\n"
    "DOMAIN \"FidoNet\"\n"
    "NODE 2:250/99.0 \"\" \"\"\n"
    "NODE 2:250/101.1 \"\" \"\"\n"
    "ROUTE \"2:250/101.1\" \"2:250/101.1\" 2:250/101.0\n"
    "ROUTE \"*:*/*.*\" \"2:250/99.0\" 2:250/101.0\n"
    "NETMAIL \"NETMAIL\" 2:250/101.0 MSG \"@ROOT@/netmail\"\n"
    "AREA \"BAD\" 2:250/101.0 MSG \"@ROOT@/bad\"\n";

// ifmail as the point 2:250/101.1 on gate.example.net, without an alias
// database; mail for the Internet goes to the "sendmail" script.
constexpr std::string_view kIfmailConfig =
    "logfile @ROOT@/ifmail/iflog\n"
    "debugfile @ROOT@/ifmail/ifdebug\n"
    "verbose 0\n"
    "address 2:250/101.1\n"
    "myfqdn gate.example.net\n"
    "inbound @ROOT@/ifmail/inbound\n"
    "outbound @ROOT@/ifmail/outbound\n"
    "sequencer @ROOT@/ifmail/seq\n"
    "msgidbm @ROOT@/ifmail/msgids\n"
    "maptabdir @MAPTABS@\n"
    "defaultftnchar cp437\n"
    "defaultrfcchar iso-8859-1\n"
    "domtrans .z2.fidonet .z2.fidonet.org\n"
    "sendmail @ROOT@/sendmail $F $T\n"
    "@MAGICNAME@";

// Keeps each mail handed to it as mail/N: one "ARG:" line per argument,
// then the mail as it came.
constexpr std::string_view kSendmailScript =
    "#!/bin/sh\n"
    "n=$(ls '@ROOT@/mail' | wc -l)\n"
    "{ for a in \"$@\"; do echo \"ARG: $a\"; done; echo; cat; } > '@ROOT@/mail/'$n\n";

constexpr std::string_view kKobuConfig =
    "2,250,101,0 ; our address: zone, net, node, point\r\n"
    ".\\KOBU_E.LOG\r\n"
    ".\\KOBU_E.LNG\r\n"
    "@ROOT@/netmail/\r\n"
    "5,5\r\n"
    "Interop BBS\r\n"
    "Sam\r\n"
    "Sysop\r\n"
    "\"\"\r\n"
    "1\r\n"
    ".\\DB\\,DESSERTS,\"Sweet things\",Y,Y\r\n";

// Pat writes in from the Internet, to the robot's FTN address.
constexpr std::string_view kRobotInternetAddress = "KOBUSERVE@f101.n250.z2.fidonet.org";
constexpr std::string_view kInternetRequest =
    "From: Pat <pat@example.org>\n"
    "To: KOBUSERVE@f101.n250.z2.fidonet.org\n"
    "Subject: Recipe request\n"
    "Message-ID: <1@mail.example.org>\n"
    "Date: Sat, 2 Jan 2027 09:00:00 +0000\n"
    "\n"
    "GET: apple pie\n";

// Lines of the Apple Pie of examples/recipes/desserts.mmf as the reply to
// gateway mail carries them: every line of the recipe begins with ";".
constexpr std::string_view kRecipeLines[] = {
    ";      6 lg Tart apples (about 3 lb)\n",
    ";    1/4 ts Ground nutmeg\n",
    ";Heat the oven to 425 F (220 C) with a baking sheet on the lowest rack.\n",
};

// ifmail's outbound packet for 2:250/101 and the tosser's for the point.
constexpr std::string_view kIfmailPacket = "ifmail/outbound/00fa0065.out";
constexpr std::string_view kGatewayPacket = "outbound/00fa0065.pnt/00000001.out";

class IfmailSite {
 public:
  explicit IfmailSite(std::string_view magic_name) {
    for (const char* directory : {"inbound", "outbound", "packets", "createpkt", "tmp", "netmail",
                                  "bad", "mail", "DB", "ifmail/inbound", "ifmail/outbound"}) {
      fs::create_directories(dir_ / directory);
    }
    Write("crashmail.prefs", kCrashmailPrefs);
    std::string config(kIfmailConfig);
    ReplaceAll(config, "@MAPTABS@", FindIfmailTools().maptabs.string());
    ReplaceAll(config, "@MAGICNAME@",
               magic_name.empty() ? "" : "magicname " + std::string(magic_name) + "\n");
    Write("ifmail.config", config);
    Write("sendmail", kSendmailScript);
    fs::permissions(dir_ / "sendmail", fs::perms::owner_all, fs::perm_options::add);
    Write("KOBU_E.CFG", kKobuConfig);
    fs::copy_file(fs::path(KOBU_SOURCE_DIR) / "examples" / "KOBU_E.LNG", dir_ / "KOBU_E.LNG");
  }

  const ScopedTempDir& dir() const { return dir_; }
  fs::path root() const { return dir_.path(); }

  ProgramOutcome Run(const fs::path& program, const std::vector<std::string>& arguments,
                     std::optional<std::string> standard_input = std::nullopt) const {
    return RunInteropProgram(program, arguments, root(), std::chrono::seconds(60),
                             std::move(standard_input));
  }
  ProgramOutcome Crashmail(std::string_view command) const {
    return Run(*FindIfmailTools().crashmail,
               {"SETTINGS", (dir_ / "crashmail.prefs").string(), std::string(command)});
  }
  std::string IfmailConfig() const { return (dir_ / "ifmail.config").string(); }

  std::vector<std::string> Mails() const {
    std::vector<std::string> mails;
    for (int n = 0; fs::exists(dir_ / "mail" / std::to_string(n)); ++n) {
      mails.push_back(dir_.Read("mail/" + std::to_string(n)));
    }
    return mails;
  }

 private:
  void Write(std::string_view name, std::string_view text) {
    std::string content(text);
    ReplaceAll(content, "@ROOT@", root().string());
    dir_.Write(std::string(name), content);
  }

  ScopedTempDir dir_;
};

class IfmailInteropTest : public ::testing::TestWithParam<std::string_view> {
 protected:
  void SetUp() override {
    if (FindIfmailTools().found()) return;
    if (ToolsRequired()) {
      FAIL() << MissingToolsMessage();
    } else {
      GTEST_SKIP() << MissingToolsMessage();
    }
  }
};

// The whole road, with ifmail's magic name unset and set as Debian sets it.
TEST_P(IfmailInteropTest, InternetRequestIsAnsweredByMailToTheSender) {
  IfmailSite site(GetParam());
  // The recipes, their indexes and counts.
  ProgramOutcome imported = site.Run(
      KOBUEIMP_PATH,
      {"./DB/", (fs::path(KOBU_SOURCE_DIR) / "examples" / "recipes" / "desserts.mmf").string()});
  ASSERT_TRUE(imported.Succeeded()) << imported.Describe();
  ProgramOutcome maintained = site.Run(KOBUEMNT_PATH, {});
  ASSERT_TRUE(maintained.Succeeded()) << maintained.Describe();

  // Internet mail in: ifmail packs it for the BBS.
  ProgramOutcome gated = site.Run(*FindIfmailTools().ifmail,
                                  {"-I", site.IfmailConfig(), "-r", "f101.n250.z2.fidonet.org",
                                   std::string(kRobotInternetAddress)},
                                  std::string(kInternetRequest));
  ASSERT_TRUE(gated.Succeeded()) << gated.Describe();
  ASSERT_TRUE(fs::exists(site.root() / kIfmailPacket)) << gated.Describe();
  PacketDecodeResult request = DecodePacket(site.dir().Read(std::string(kIfmailPacket)));
  ASSERT_TRUE(request.ok()) << request.error;
  ASSERT_EQ(request.packet.messages.size(), 1u);
  const PackedMessage& sent = request.packet.messages[0];
  EXPECT_EQ(sent.to_user_name, "KOBUSERVE");
  EXPECT_EQ(KludgeValue(sent.lines.kludges, "REPLYTO"), "2:250/101.1 UUCP");
  EXPECT_EQ(KludgeValue(sent.lines.kludges, "REPLYADDR"), "pat@example.org");
  EXPECT_EQ(KludgeValue(sent.lines.kludges, "INTL"), std::nullopt);
  ASSERT_TRUE(sent.msgid.has_value());
  EXPECT_EQ(sent.msgid->rfind("mail.example.org ", 0), 0u) << *sent.msgid;

  // The mailer brings it in; the toss stores it as 2.msg.
  fs::rename(site.root() / kIfmailPacket, site.root() / "inbound" / "00000001.pkt");
  ProgramOutcome toss = site.Crashmail("TOSS");
  ASSERT_TRUE(toss.Succeeded()) << toss.Describe();
  ASSERT_TRUE(fs::exists(site.root() / "netmail" / "2.msg")) << toss.Describe();

  // KOBU_E answers to the gateway, under the name it asked for.
  ProgramOutcome kobu = site.Run(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"});
  ASSERT_TRUE(kobu.Succeeded()) << kobu.Describe();
  std::optional<StoredMessage> reply = DecodeStoredMessage(site.dir().Read("netmail/3.msg"));
  ASSERT_TRUE(reply.has_value()) << kobu.Describe();
  EXPECT_EQ(reply->to_user_name, "UUCP");
  EXPECT_EQ(reply->dest_zone, 2);
  EXPECT_EQ(reply->dest_net, 250);
  EXPECT_EQ(reply->dest_node, 101);
  EXPECT_EQ(reply->dest_point, 1);

  // The scan packs it for the point, and iftoss mails it.
  ProgramOutcome scan = site.Crashmail("SCAN");
  ASSERT_TRUE(scan.Succeeded()) << scan.Describe();
  ASSERT_TRUE(fs::exists(site.root() / kGatewayPacket)) << scan.Describe();
  ProgramOutcome tossed = site.Run(*FindIfmailTools().iftoss, {"-I", site.IfmailConfig()},
                                   site.dir().Read(std::string(kGatewayPacket)));
  ASSERT_TRUE(tossed.Succeeded()) << tossed.Describe() << site.dir().Read("ifmail/iflog");

  const std::vector<std::string> mails = site.Mails();
  ASSERT_EQ(mails.size(), 1u) << site.dir().Read("ifmail/iflog");
  const std::string& mail = mails[0];
  // Handed over as "sendmail <sender> <recipient>": to Pat alone.
  EXPECT_EQ(mail.rfind(std::string("ARG: ") + std::string(kRobotInternetAddress) +
                           "\nARG: pat@example.org\n\n",
                       0),
            0u)
      << mail;
  EXPECT_NE(mail.find("\nTo: pat@example.org\n"), std::string::npos) << mail;
  EXPECT_NE(mail.find("\nSubject: db: DESSERTS, apple pie\n"), std::string::npos) << mail;
  for (std::string_view line : kRecipeLines) {
    EXPECT_NE(mail.find(line), std::string::npos) << line << mail;
  }
}

INSTANTIATE_TEST_SUITE_P(MagicName, IfmailInteropTest, ::testing::Values("", "UUCP"),
                         [](const ::testing::TestParamInfo<std::string_view>& info) {
                           return info.param.empty() ? std::string("Unset")
                                                     : std::string(info.param);
                         });

}  // namespace
}  // namespace kobu::testing
