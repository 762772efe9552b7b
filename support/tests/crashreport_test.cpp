/*
 * Runs the crash probe, lets it die on a chosen fault, and reads the ErrorLog.txt it leaves to
 * check the fault's name, the parts of the report, its CR LF line ends and where the file lands.
 * Stack checks use plainFrames, which parses the plain call-stack list, and functionOf, which asks
 * addr2line to name a frame of the probe's own module. Parameterised cases pair each scenario with
 * its signal, a probe function the stack must name and lines the text must hold. The remaining
 * tests call the report's parts directly: the system description, date text, exception names and
 * memory dumps.
 */
#include "support/crashreport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/spawn.h"
#include "support/civiltime.h"
#include "testsupport/command.h"
#include "testsupport/files.h"
#include "testsupport/probefolder.h"
#include "testsupport/tempfolder.h"

namespace fs = std::filesystem;

namespace {

using testsupport::countOf;
using testsupport::ProbeFolder;

using testsupport::commandOutput;
using testsupport::readText;

// The crash probe, run from a scratch folder.
class CrashProbe : public ProbeFolder {
 public:
  CrashProbe() : ProbeFolder("crashprobe") {}
  // The probe writes its report beside itself, so this is where a run's report is looked for
  // unless that place is refused.
  std::filesystem::path report() const { return folder() / "ErrorLog.txt"; }
  // The scenario always goes first, as crashprobe reads it from argv[1]; switches follow in the
  // order given. Repeated runs of one CrashProbe share its folder and so its report file.
  int run(const std::string& scenario, const std::vector<std::string>& switches = {}) const {
    std::vector<std::string> arguments{scenario};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    return ProbeFolder::run(arguments);
  }
};

// One entry of the plain call-stack list: the address as printed, the module path, its build id as
// hex text, and the offset within the module that addr2line is given.
struct Frame {
  uint64_t address;
  std::string module;
  std::string buildId;
  uint64_t offset;
};

// The entries of the plain list: 0x...("module"(build id)+offset).
std::vector<Frame> plainFrames(const std::string& report) {
  std::vector<Frame> frames;
  const size_t start = report.find("Call stack:");
  // A report without the list yields no frames, which makes stackNames false.
  if (start == std::string::npos) return frames;
  // The list runs from "Call stack:" to the first blank CR LF line; if no blank line follows, find
  // gives npos and substr takes the rest of the report.
  const std::string list = report.substr(start, report.find("\r\n\r\n", start) - start);
  // For example 0x401a2c("/tmp/p/crashprobe"(ab12)+1a2c) gives address 0x401a2c, module
  // /tmp/p/crashprobe, build id ab12 and offset 0x1a2c; the hex groups hold only hex digits, so
  // stoull with base 16 accepts them.
  static const std::regex entry(R"re(0x([0-9a-f]+)\("([^"]+)"\(([0-9a-f]+)\)\+([0-9a-f]+)\))re");
  for (std::sregex_iterator it(list.begin(), list.end(), entry), end; it != end; ++it) {
    frames.push_back({std::stoull((*it)[1], nullptr, 16), (*it)[2], (*it)[3],
                      std::stoull((*it)[4], nullptr, 16)});
  }
  return frames;
}

// What addr2line makes of a frame (the call before a return address).
std::string functionOf(const Frame& frame, bool returnAddress) {
  char offset[32];
  // A return address points just after its call, which may already belong to the next line or
  // function; taking one off keeps the lookup inside the call. With offset 0x1a2c and a return
  // address, addr2line is asked about 0x1a2b.
  snprintf(offset, sizeof(offset), "0x%lx",
           static_cast<unsigned long>(frame.offset - (returnAddress ? 1 : 0)));
  // With -f addr2line prints the function name on its first line and the file position on the
  // next, and only the first line is kept; -C turns a mangled C++ name into its plain form.
  const std::string out = commandOutput("addr2line -f -C -e '" + frame.module + "' " + offset);
  return out.substr(0, out.find('\n'));
}

// True when a frame of the probe itself resolves to the function.
bool stackNames(const std::string& report, const std::string& probePath,
                const std::string& function) {
  const auto frames = plainFrames(report);
  // Frame 0 is the faulting address itself, so only later frames are taken as return addresses;
  // frames of other modules are skipped, and the first match ends the search.
  for (size_t k = 0; k < frames.size(); ++k) {
    if (frames[k].module == probePath && functionOf(frames[k], k > 0) == function) return true;
  }
  return false;
}

// One parameterised crash: the scenario, at most one switch, the signal the probe must die of, and
// text lines that must each appear somewhere in the report.
struct CrashCase {
  const char* scenario;
  const char* switchText;  // "" for none
  int signal;
  const char* function;  // a probe function the stack must name
  std::vector<std::string> lines;
};

// Prints only the scenario, so gtest shows a case by name instead of the bytes of the struct.
void PrintTo(const CrashCase& c, std::ostream* out) {
  *out << c.scenario;
}

class CrashReport : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReport, NamesTheFaultAndTheCrashingFunction) {
  const CrashCase& c = GetParam();
  CrashProbe probe;
  std::vector<std::string> switches;
  // An empty switchText adds no argument at all, rather than an empty one.
  if (c.switchText[0] != '\0') switches.push_back(c.switchText);
  // The run is expected to end as 128 plus the signal's number, for example 139 for SIGSEGV (11)
  // on Linux.
  EXPECT_EQ(probe.run(c.scenario, switches), 128 + c.signal);
  const std::string report = readText(probe.report());
  // Exactly one banner: a crash must write one report, and in twothreads the second crashing
  // thread must not add its own. The banner ends in bare LF while the body uses CR LF.
  EXPECT_EQ(countOf(report, "<--------- Beginning report: not fixed --------->\n\n"), 1);
  // Each missing line is streamed into the failure message, so it names the text that was not
  // found.
  for (const std::string& line : c.lines) EXPECT_NE(report.find(line), std::string::npos) << line;
  // The frame's module text is compared with probe().string(), so the report must spell the
  // probe's path exactly that way.
  EXPECT_TRUE(stackNames(report, probe.probe().string(), c.function)) << report;
}

// Case names come from the scenario, so a failure reads like
// Probe/CrashReport.NamesTheFaultAndTheCrashingFunction/nullread.
INSTANTIATE_TEST_SUITE_P(
    Probe, CrashReport,
    ::testing::Values(
        CrashCase{"nullread",
                  "",
                  SIGSEGV,
                  "probeNullRead",
                  {"crashprobe caused an Access Violation in\r\nmodule crashprobe at 0033:",
                   "Exception handler called in Global Exception Handler. Time: ",
                   "ExceptionCode = C0000005 - an Access Violation\r\n",
                   "Access violation: Illegal read, data address 0x00000000\r\n"}},
        CrashCase{"readonlywrite",
                  "",
                  SIGSEGV,
                  "probeReadOnlyWrite",
                  {"Access violation: Illegal write, data address 0x"}},
        CrashCase{"nullcall",
                  "",
                  SIGSEGV,
                  "probeNullCall",
                  {"module Unknown at 0033:0000000000000000.\r\n",
                   "Bytes at CS:RIP:\r\n?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??\r\n",
                   "Call stack:\r\n0x0(Unknown) 0x"}},
        CrashCase{"breakpoint",
                  "",
                  SIGTRAP,
                  "probeBreakpoint",
                  {"crashprobe caused a Breakpoint in", "ExceptionCode = 80000003"}},
        CrashCase{"floatdivide",
                  "-fpufussy",
                  SIGFPE,
                  "probeFloatDivide",
                  {"crashprobe caused a Float Divide by Zero in"}},
        CrashCase{"uncaught",
                  "",
                  SIGABRT,
                  "probeThrow",
                  {"crashprobe caused a Microsoft C++ Exception in"}},
        CrashCase{"fatal",
                  "",
                  SIGABRT,
                  "probeFatal",
                  {"Exception handler called in fatal error handler: probe fatal. Time: "}},
        CrashCase{"guarded",
                  "",
                  SIGSEGV,
                  "probeNullRead",
                  {"Exception handler called in Main Thread. Time: "}},
        CrashCase{
            "overflow", "", SIGSEGV, "probeRecurse", {"crashprobe caused a Stack Overflow in"}},
        // The other thread's crash waits: the one report is written to its end.
        CrashCase{"twothreads",
                  "",
                  SIGSEGV,
                  "probeNullRead",
                  {"Module list: names, addresses, sizes, time stamps and file times:\r\n"}}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST(CrashReportFile, ReportHoldsEveryPartWithMatchingBuildIds) {
  CrashProbe probe;
  // ASSERT rather than EXPECT: without this crash there is no report for the checks below.
  ASSERT_EQ(probe.run("nullread"), 128 + SIGSEGV);
  const std::string report = readText(probe.report());
  // The short form: the fault happened at the instruction pointer.
  EXPECT_TRUE(std::regex_search(report, std::regex("ExceptionAddress = [0-9A-F]{16}\r\n")));
  EXPECT_NE(report.find("\r\nRegisters:\r\nRAX=0000000000000000 CS=0033 RIP="), std::string::npos);
  // The stack named is the faulting thread's, not the handler's alternate one.
  std::smatch stack;
  std::smatch rsp;
  ASSERT_TRUE(std::regex_search(report, stack,
                                std::regex("Stack goes from ([0-9A-F]{16}) to ([0-9A-F]{16})")));
  ASSERT_TRUE(std::regex_search(report, rsp, std::regex(" RSP=([0-9A-F]{16}) ")));
  // The stack's low end must equal RSP at the fault; bounds taken while running on the handler's
  // own stack would not match it.
  EXPECT_EQ(stack[1].str(), rsp[1].str());
  // Both are sixteen uppercase hex digits, so comparing them as strings orders them as numbers:
  // the low end must lie below the high end.
  EXPECT_LT(stack[1].str(), stack[2].str());
  EXPECT_NE(report.find("Call stack (runtime translated):\r\n"), std::string::npos);
  // The translated list names the source file, a line and the function with an offset, as in
  // crashprobe.cpp(70) : 0x4011f0 - probeNullRead + 16.
  EXPECT_TRUE(std::regex_search(report, std::regex("crashprobe\\.cpp\\(\\d+\\) : 0x[0-9a-f]+ - "
                                                   "probeNullRead \\+ \\d+")));
  EXPECT_NE(report.find("Stack dump:\r\n"), std::string::npos);
  // The dump of the memory RAX points at: address zero is reported as not readable rather than
  // shown.
  EXPECT_NE(report.find("Extra memory: [RAX] (0000000000000000)\r\n"
                        "Not a pointer, or memory not currently committed.\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("Module list: names, addresses, sizes, time stamps and file times:"),
            std::string::npos);
  // Past the opening, every line ends in CR LF.
  const std::string body = report.substr(report.find("crashprobe caused"));
  // Matches any LF not preceded by CR; the body starts after the LF-only banner, so the banner
  // cannot trip it.
  EXPECT_FALSE(std::regex_search(body, std::regex("[^\r]\n")));

  const auto frames = plainFrames(report);
  // ASSERT because frames[0] is read below.
  ASSERT_FALSE(frames.empty());
  const std::string notes = commandOutput("readelf -n '" + probe.probe().string() + "'");
  // readelf -n prints the ELF notes, among them a "Build ID: " line in lowercase hex, which must
  // equal the id the report gives for the faulting frame's module.
  EXPECT_NE(notes.find("Build ID: " + frames[0].buildId), std::string::npos) << notes;
  EXPECT_NE(report.find(probe.probe().string() + ", loaded at 0x"), std::string::npos);
  // The module list gives the probe's load address and, after its size, the same build id ahead of
  // the file date.
  EXPECT_NE(report.find(" bytes - " + frames[0].buildId + " - file date is "), std::string::npos);
}

TEST(CrashReportFile, FaultInsideTheReportKeepsWhatWasWritten) {
  CrashProbe probe;
  // probeFaultInReport calls the report function itself instead of faulting, so when the report
  // gives up it returns into main, which exits with 0.
  EXPECT_EQ(probe.run("reportfault"), 0);  // the report returns; the program goes on
  const std::string report = readText(probe.report());
  // The banner and first line show the report had started before the wild where text was touched.
  EXPECT_NE(report.find("<--------- Beginning report: not fixed --------->\n\n"
                        "crashprobe caused an Access Violation in\r\n"),
            std::string::npos);
  // The text built before the fault is kept ahead of the notice.
  EXPECT_NE(report.find("1 asserts occurred before this error.\n"
                        "Error! Crash in exception handler!\n"),
            std::string::npos)
      << report;
}

TEST(CrashReportFile, CrashInsideTheAllocatorStillReports) {
  CrashProbe probe;
  const int exitCode = probe.run("inmalloc");
  // crashprobe leaves the inmalloc scenario out under the address or thread sanitizer, and an
  // unknown scenario makes main return 2, so that code means skip rather than failure.
  if (exitCode == 2) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  EXPECT_EQ(exitCode, 128 + SIGSEGV);
  const std::string report = readText(probe.report());
  // The plain list needs no allocation; the translation could not be had.
  EXPECT_TRUE(stackNames(report, probe.probe().string(), "probeCrashInMalloc")) << report;
  EXPECT_NE(report.find("Stack dump:"), std::string::npos);
  EXPECT_NE(report.find("Module list:"), std::string::npos);
}

TEST(CrashReportFile, FramePointerStacksWithoutTheSymbolEngine) {
  CrashProbe probe;
  // With -disableimagehlp the list follows its heading on the same line and the runtime-translated
  // section is absent, yet addr2line can still name probeNullRead from the plain frames.
  ASSERT_EQ(probe.run("nullread", {"-disableimagehlp"}), 128 + SIGSEGV);
  const std::string report = readText(probe.report());
  EXPECT_NE(report.find("Call stack: 0x"), std::string::npos);
  EXPECT_EQ(report.find("runtime translated"), std::string::npos);
  EXPECT_TRUE(stackNames(report, probe.probe().string(), "probeNullRead"));
}

TEST(CrashReportFile, ReportsAppendAndAvoidALinkedFile) {
  CrashProbe probe;
  ASSERT_EQ(probe.run("nullread"), 128 + SIGSEGV);
  // The second run uses the same folder: its report is added after the first, not written over it,
  // as the order check below confirms.
  ASSERT_EQ(probe.run("breakpoint"), 128 + SIGTRAP);
  const std::string both = readText(probe.report());
  EXPECT_EQ(countOf(both, "Beginning report"), 2);
  EXPECT_LT(both.find("Access Violation"), both.find("a Breakpoint"));

  // A link planted where the report goes is not followed; the report goes to the
  // user's state folder instead.
  const fs::path target = probe.folder() / "elsewhere.txt";
  std::ofstream(target) << "keep";
  // The old report is removed so that a link can take its name; the link's target holds "keep" and
  // must come through untouched.
  fs::remove(probe.report());
  fs::create_symlink(target, probe.report());
  const fs::path state = probe.folder() / "state";
  // setenv changes this test process's environment, which the probe inherits; it stays set for
  // later tests in the same process.
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  ASSERT_EQ(probe.run("nullread"), 128 + SIGSEGV);
  EXPECT_EQ(readText(target), "keep");
  EXPECT_EQ(countOf(readText(state / "vendrak" / "ErrorLog.txt"), "Beginning report"), 1);
  // Only the others_read bit is checked: other users must not be able to read the report in the
  // state folder.
  EXPECT_EQ(fs::status(state / "vendrak" / "ErrorLog.txt").permissions() & fs::perms::others_read,
            fs::perms::none);
}

TEST(CrashReportFile, ReportLandsBesideAProgramDeepInFolders) {
  CrashProbe probe;
  // A path longer than any short fixed buffer: a cut copy would name a parent.
  fs::path deep = probe.folder();
  // Six folder names of 120 characters each, from a's to f's, add over 720 characters to the path.
  for (int k = 0; k < 6; ++k) deep /= std::string(120, static_cast<char>('a' + k));
  fs::create_directories(deep);
  fs::copy_file(probe.probe(), deep / "crashprobe");
  // The copy is run by its full path so its report goes beside it; value_or(-1) turns a run that
  // gave no status into a mismatch.
  EXPECT_EQ(os::runProcess((deep / "crashprobe").string(), {"nullread"}).value_or(-1),
            128 + SIGSEGV);
  EXPECT_EQ(countOf(readText(deep / "ErrorLog.txt"), "Beginning report"), 1);
  // Walks from deep's parent up to and including probe.folder(), each place where a path cut short
  // would put the report.
  for (fs::path above = deep.parent_path(); above != probe.folder().parent_path();
       above = above.parent_path()) {
    EXPECT_FALSE(fs::exists(above / "ErrorLog.txt")) << above;
  }
}

TEST(CrashReportFile, NoWritableFolderMeansNoReportAndADebugMessage) {
  CrashProbe probe;
  // A dangling link sits where the report goes, so that place is refused; with the state folder
  // unmakeable too, nowhere is left to write.
  fs::create_symlink(probe.folder() / "elsewhere.txt", probe.report());
  // A state folder below a plain file can never be made.
  std::ofstream(probe.folder() / "plain") << "x";
  setenv("XDG_STATE_HOME", (probe.folder() / "plain").c_str(), 1);
  const fs::path errors = probe.folder() / "stderr.txt";
  // stderr is swapped for a file around the run so the probe inherits it as fd 2; saved keeps the
  // original open so it can be put back.
  const int saved = dup(2);
  const int capture = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(capture, 2);
  const int exitCode = probe.run("nullread");
  dup2(saved, 2);
  close(capture);
  close(saved);
  EXPECT_EQ(exitCode, 128 + SIGSEGV);
  // The dangling link was not followed: no file came into being at its target.
  EXPECT_FALSE(fs::exists(probe.folder() / "elsewhere.txt"));
  EXPECT_NE(readText(errors).find("Error creating exception report"), std::string::npos);
}

TEST(LibraryStartUp, DebugHelperSwitchesEndTheProgramBeforeAnythingElse) {
  for (const char* helperSwitch : {"-debughelper=5", "-DEBUGHELPEROLD"}) {
    CrashProbe probe;
    // The probe dies of SIGABRT and leaves no report, so the switch acted before the null read
    // could run.
    EXPECT_EQ(probe.run("nullread", {helperSwitch}), 128 + SIGABRT) << helperSwitch;
    EXPECT_FALSE(fs::exists(probe.report())) << helperSwitch;
  }
}

TEST(SystemDescription, OneProcessorAndSixtyFourMegabytes) {
  vendrak::SystemFacts facts;
  // processorCount is left as constructed, and the expected text says "1 processor"; the 4 set
  // below must give the plural.
  strcpy(facts.userName, "tester");
  facts.processorType = 586;
  // 67108864 bytes is 64 × 1048576, shown as 64 MBytes.
  facts.physicalMemory = 67108864;
  // Going by the expected text, this moment yields time 0, the epoch, and stack bounds 0x1000 to
  // 0x2000, printed as sixteen hex digits.
  vendrak::SystemMoment moment{0, 0x1000, 0x2000};
  char text[2000];
  vendrak::describeSystem(text, sizeof(text), facts, moment);
  const std::string description = text;
  // rfind from position 0 matches only at the start, so the description must begin with the time
  // line.
  EXPECT_EQ(description.rfind("Time: Thu Jan  1 00:00:00 1970\n", 0), 0u) << description;
  EXPECT_NE(description.find(", run by tester on "), std::string::npos);
  EXPECT_NE(description.find("Library version 1000. Library date Feb 16 1999 11:27:28\n"),
            std::string::npos);
  EXPECT_NE(description.find("\n1 processor, type 586.\n64 MBytes physical memory\n"
                             "Stack goes from 0000000000001000 to 0000000000002000\n"),
            std::string::npos);
  facts.processorCount = 4;
  vendrak::describeSystem(text, sizeof(text), facts, moment);
  EXPECT_NE(std::string(text).find("\n4 processors, type 586.\n"), std::string::npos);
  // Cut to the buffer, and terminated.
  char small[12];
  vendrak::describeSystem(small, sizeof(small), facts, moment);
  // Twelve bytes hold eleven characters and the terminator, so the text is cut to "Time: Thu J".
  EXPECT_STREQ(small, "Time: Thu J");
}

TEST(SystemDescription, TwoThreadsDescribeAtOnce) {
  // The first description reads the facts; another one meanwhile must not see
  // them half written.
  char first[2000];
  char second[2000];
  // The other thread starts before this one describes, so both pass through the shared facts at
  // about the same time; each result must hold a full user and host line.
  std::thread other([&second] { Vendrak_DescribeSystem(second, sizeof(second)); });
  Vendrak_DescribeSystem(first, sizeof(first));
  other.join();
  for (const char* text : {first, second}) {
    EXPECT_TRUE(std::regex_search(text, std::regex(", run by .+ on .+\n"))) << text;
  }
}

TEST(SystemDescription, CalendarDates) {
  // Each line has the asctime layout, the day padded with a space to two places and a trailing
  // newline; the cases cover the epoch, a leap day in 2000 and one second before the epoch.
  struct Case {
    int64_t seconds;
    const char* text;
  } const cases[] = {
      {0, "Thu Jan  1 00:00:00 1970\n"},
      {951782400, "Tue Feb 29 00:00:00 2000\n"},
      {1797271363, "Mon Dec 14 18:02:43 2026\n"},
      {-1, "Wed Dec 31 23:59:59 1969\n"},
  };
  for (const Case& c : cases) {
    char text[32];
    // text holds 32 bytes; each expected line is 25 characters plus the terminator.
    vendrak::formatDateText(text, sizeof(text), c.seconds);
    EXPECT_STREQ(text, c.text) << c.seconds;
  }
}

TEST(CrashReportParts, ExceptionNames) {
  EXPECT_STREQ(Vendrak_ExceptionName(0xC0000005), "an Access Violation");
  EXPECT_STREQ(Vendrak_ExceptionName(0x40010005), "a Control-C");
  EXPECT_STREQ(Vendrak_ExceptionName(0xE06D7363), "a Microsoft C++ Exception");
  EXPECT_STREQ(Vendrak_ExceptionName(0xC00000FD), "a Stack Overflow");
  // A code with no entry gets the fixed text "Unknown exception type", not null.
  EXPECT_STREQ(Vendrak_ExceptionName(0x12345678), "Unknown exception type");
}

TEST(CrashReportParts, MemoryDumpsNameWhatTheyCannotShow) {
  testsupport::TempFolder folder;
  const std::string path = folder / "dump.txt";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const long page = sysconf(_SC_PAGESIZE);
  auto* pages = static_cast<uint8_t*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  memset(pages, 0x11, page);
  // Two pages: the first filled with 0x11, the second made unreadable with PROT_NONE, so a dump
  // across the boundary meets an unreadable word part way.
  mprotect(pages + page, page, PROT_NONE);
  int onStack = 0;
  // Address zero is named as not readable instead of being dumped.
  Vendrak_DumpMemory(fd, "[NULL]", 0, 64);
  Vendrak_DumpMemory(fd, "[STACK]", reinterpret_cast<uint64_t>(&onStack), 64);
  // Three words readable, then the protected page.
  Vendrak_DumpMemory(fd, "[EDGE]", reinterpret_cast<uint64_t>(pages + page - 12), 64);
  close(fd);
  const std::string text = readText(path);
  munmap(pages, 2 * page);
  EXPECT_NE(text.find("\r\nExtra memory: [NULL] (0000000000000000)\r\n"
                      "Not a pointer, or memory not currently committed.\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("Extra memory: [STACK] ("), std::string::npos);
  EXPECT_NE(text.find("Pointing at the stack.\r\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex("Extra memory: \\[EDGE\\] \\([0-9a-f]{16}\\)\r\n"
                                                 "[0-9a-f]{16}: 11111111 11111111 11111111 "
                                                 "\\?\\?\\?\\?\\?\\?\\?\\?\r\n$")))
      << text;
}

}  // namespace
