// F7 in the real planner against a real print system: a private cupsd
// started by the test (its own configuration, spool and log directories, a
// local socket reached through CUPS_SERVER), with queues whose devices are
// files. Also the printouts that are lost (a refusing queue, a failing
// command, an unwritable file) and the planner without any print system.
#include <cups/cups.h>
#include <dlfcn.h>
#include <unistd.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <cstdio>

#include "support/cups_server.h"
#include "support/planner_run.h"

namespace zwr {

namespace {

namespace fs = std::filesystem;
using test::CupsServer;
using test::RunOptions;
using test::RunResult;
using test::TempDir;
using ::testing::HasSubstr;

const std::string statusLine = " F7=Print, Tab=Lange/korte beschrijving, \x19, \x18, Esc=Einde";
const std::string notReady = " De printer is niet goed aangesloten";
// The two places of the trip, as the data keep them (CP437) and in UTF-8.
const std::string fromCp437 = "Sint Odili\x89nberg", toCp437 = "M\x96nein";
const std::string fromUtf8 = "Sint Odili\xC3\xABnberg", toUtf8 = "M\xC3\xBBnein";
const std::string title = "ZWR route " + fromUtf8 + " \xE2\x80\x93 " + toUtf8;

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The fixture data with accented names for the trip's two ends.
bool writeAccentedFixture(const fs::path& dir) {
    DataSet d = test::fixtureDataSet();
    for (auto& node : d.nodes) {
        if (node.name == "Amsterdam")
            node.name = fromCp437;
        else if (node.name == "Utrecht")
            node.name = toCp437;
    }
    return test::writeDataSetTo(dir, d);
}

// CP437 to UTF-8 through the C library's own converter, not the planner's.
std::string iconvCp437ToUtf8(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "(no CP437 converter)";
    std::string out(in.size() * 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return "(not convertible)";
    out.resize(out.size() - dstLeft);
    return out;
}

// One run of the planner on the accented fixture: the trip, F7, then `after`.
struct Trip {
    TempDir dir;
    RunResult result;
    Trip(const std::string& tag, const std::string& after, RunOptions options) : dir(tag) {
        EXPECT_TRUE(writeAccentedFixture(dir.path()));
        options.keys = "xSint<Enter>M<Enter><F7>" + after;
        result = test::runPlanner(dir.path(), options);
    }
    test::ScreenText screen(const std::string& name) const {
        test::ScreenText s = test::readScreenText(dir.path() / (name + ".txt"));
        EXPECT_TRUE(s.ok()) << "no snapshot " << name << "\n" << result.describe();
        return s;
    }
};

// The planner's default printer through the daemon (ZWR_PRINTER unset).
RunOptions throughPrintSystem(const CupsServer& cups) {
    RunOptions o;
    o.printer = "";
    o.env = {{"CUPS_SERVER", cups.server()}};
    o.unsetEnv = {"LPDEST", "PRINTER", "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"};
    return o;
}

TEST(ShellPrint, F7MakesOneTitledJobInUtf8) {
    CupsServer cups;
    if (!cups.ok()) {
        GTEST_SKIP() << cups.whyNot();
    }
    ASSERT_TRUE(cups.addQueue("TEXT", CupsServer::Output::text)) << cups.whyNot();
    ASSERT_TRUE(cups.addQueue("PDF", CupsServer::Output::pdf)) << cups.whyNot();
    ASSERT_TRUE(cups.setDefault("TEXT"));

    Trip t("print-cups", "<snap s><Esc>J", throughPrintSystem(cups));
    EXPECT_EQ(t.result.exitStatus, 0) << t.result.describe();
    EXPECT_EQ(t.result.out, "");
    EXPECT_EQ(rtrim(t.screen("s").row(29)), statusLine);
    ASSERT_TRUE(cups.waitForJobs("TEXT")) << cups.log();
    const auto jobs = cups.jobs("TEXT");
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0].title, title);
    EXPECT_EQ(jobs[0].format, "text/plain");
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED) << cups.log();

    // The print system got the printer-port printout, converted to UTF-8:
    // the same trip printed into a file gives the CP437 bytes, and the C
    // library's converter turns them into exactly what the queue received.
    TempDir out("print-cups-file");
    RunOptions toFile;
    toFile.printer = (out.path() / "lpt1").string();
    Trip file("print-cups-file", "<Esc>J", toFile);
    const std::string cp437 = test::readTextFile(out.path() / "lpt1");
    ASSERT_THAT(cp437, HasSubstr(fromCp437));
    const std::string received = test::readTextFile(cups.output("TEXT"));
    EXPECT_EQ(received, iconvCp437ToUtf8(cp437));
    EXPECT_THAT(received, HasSubstr(" Van  : " + fromUtf8 + "\n\r"));
    EXPECT_THAT(received, HasSubstr(" Naar : " + toUtf8 + "\n\r"));
    EXPECT_THAT(received, HasSubstr("\n\r " + fromUtf8));  // the table's first row
    EXPECT_THAT(received, HasSubstr(" Locatie                   Weg                   Tijd Afstand\n\r"));

    // Rendered by the print system's text filter, the printout is one page
    // of PDF: the form feed at its end adds no blank page.
    ASSERT_TRUE(cups.setDefault("PDF"));
    Trip pdf("print-cups-pdf", "<Esc>J", throughPrintSystem(cups));
    EXPECT_EQ(pdf.result.exitStatus, 0) << pdf.result.describe();
    ASSERT_TRUE(cups.waitForJobs("PDF")) << cups.log();
    const auto pdfJobs = cups.jobs("PDF");
    ASSERT_EQ(pdfJobs.size(), 1u);
    EXPECT_EQ(pdfJobs[0].title, title);
    EXPECT_EQ(test::readTextFile(cups.output("PDF")).substr(0, 5), "%PDF-");
    std::string info;
    if (cups.run({"/usr/bin/pdfinfo", cups.output("PDF").string()}, &info) == 0) {
        EXPECT_THAT(info, ::testing::ContainsRegex("\nPages: +1\n")) << info;
    }
}

// The print system answers in the user's language; the planner asks it
// through its library, so a translated print system still has a printer.
TEST(ShellPrint, DefaultPrinterIsFoundInTranslatedLanguages) {
    CupsServer cups;
    if (!cups.ok()) {
        GTEST_SKIP() << cups.whyNot();
    }
    ASSERT_TRUE(cups.addQueue("TEXT", CupsServer::Output::text)) << cups.whyNot();
    ASSERT_TRUE(cups.setDefault("TEXT"));
    struct Case {
        const char* lang;
        const char* translated;  // how the print system's lpstat -d says "system default destination"
    };
    size_t jobs = 0;
    for (const Case& c :
         {Case{"de_DE.UTF-8", "systemvoreingestelltes Ziel"}, Case{"es_ES.UTF-8", "destino"}}) {
        std::string said;
        cups.run({"/usr/bin/lpstat", "-d"}, &said, {{"LANG", c.lang}});
        EXPECT_THAT(said, HasSubstr(c.translated)) << c.lang;
        EXPECT_THAT(said, ::testing::Not(HasSubstr("system default destination"))) << c.lang;

        RunOptions o = throughPrintSystem(cups);
        o.env.push_back({"LANG", c.lang});
        Trip t(std::string("print-lang-") + c.lang, "<snap s><Esc>J", o);
        EXPECT_EQ(t.result.exitStatus, 0) << t.result.describe();
        EXPECT_EQ(rtrim(t.screen("s").row(29)), statusLine) << c.lang;
        ASSERT_TRUE(cups.waitForJobs("TEXT")) << cups.log();
        EXPECT_EQ(cups.jobs("TEXT").size(), ++jobs) << c.lang;
    }
}

// A printout that does not arrive is said as the printer message, until a
// key; the planner goes on with the route shown and ends normally.
TEST(ShellPrint, LostPrintoutIsReportedAndThePlannerGoesOn) {
    CupsServer cups;
    const bool haveCups = cups.ok() && cups.addQueue("TEXT", CupsServer::Output::text) &&
                          cups.setDefault("TEXT") && cups.reject("TEXT");
    CupsServer stoppedCups;
    const bool haveStopped = stoppedCups.ok() && stoppedCups.addQueue("TEXT", CupsServer::Output::text) &&
                             stoppedCups.setDefault("TEXT") && stoppedCups.stop("TEXT");
    TempDir scratch("print-lost");
    struct Case {
        std::string what;
        std::string printer;  // ZWR_PRINTER; empty: the print system
    };
    std::vector<Case> cases = {
        {"failing command", "|false"},
        {"missing command", "|/nonexistent/cmd"},
        {"unwritable file", "/dev/full"},
        {"no print system", ""},
    };
    if (haveCups) {
        cases.push_back({"refusing queue", ""});
    } else {
        std::printf("[ SKIPPED  ] the refusing queue: %s\n", cups.whyNot().c_str());
    }
    // A stopped queue accepts a job and keeps it waiting: it is not ready.
    if (haveStopped) {
        cases.push_back({"stopped queue", ""});
    } else {
        std::printf("[ SKIPPED  ] the stopped queue: %s\n", stoppedCups.whyNot().c_str());
    }
    for (const Case& c : cases) {
        RunOptions o;
        o.printer = c.printer;
        o.env = {{"CUPS_SERVER", c.what == "refusing queue"  ? cups.server()
                                 : c.what == "stopped queue" ? stoppedCups.server()
                                                             : (scratch.path() / "no-daemon.sock").string()}};
        Trip t("print-lost", "<snap m>q<snap s><Down><Esc>J", o);
        EXPECT_EQ(t.result.exitStatus, 0) << c.what << "\n" << t.result.describe();
        EXPECT_EQ(t.result.out, "") << c.what;
        EXPECT_EQ(t.result.err, "") << c.what;
        EXPECT_EQ(rtrim(t.screen("m").row(29)), notReady) << c.what;
        const test::ScreenText after = t.screen("s");
        EXPECT_EQ(rtrim(after.row(29)), statusLine) << c.what;
        // The route is still shown: its description names both places, and
        // the key that took the message away was not typed anywhere.
        EXPECT_TRUE(after.contains(fromCp437)) << c.what << "\n" << after.dump();
        EXPECT_TRUE(after.contains(toCp437)) << c.what << "\n" << after.dump();
    }
    if (haveCups) {
        EXPECT_TRUE(cups.jobs("TEXT").empty());
    }
    if (haveStopped) {
        EXPECT_TRUE(stoppedCups.jobs("TEXT").empty());
    }
}

// A print server that takes the connection and never answers holds the
// planner for at most the 5 s a call may take: the printer is then not
// ready, and the planner takes keys again and ends normally. (The run's own
// limit is far below twice that bound.)
TEST(ShellPrint, UnansweringPrintServerIsNotReady) {
    test::SilentServer silent;
    ASSERT_TRUE(silent.ok());
    RunOptions o;
    o.printer = "";
    o.env = {{"CUPS_SERVER", silent.path()}};
    o.unsetEnv = {"LPDEST", "PRINTER"};
    o.timeoutSeconds = 9;
    Trip t("print-silent", "<snap m>q<snap s><Esc>J", o);
    EXPECT_FALSE(t.result.timedOut) << t.result.describe();
    EXPECT_EQ(t.result.exitStatus, 0) << t.result.describe();
    EXPECT_EQ(rtrim(t.screen("m").row(29)), notReady);
    EXPECT_EQ(rtrim(t.screen("s").row(29)), statusLine);
}

// Without the print system's library (libcups is only recommended by the
// package) the planner starts, plans and shows that the printer is not
// ready. The library is hidden from the planner alone: a private mount
// namespace lays /dev/null over it (skipped where that is not allowed).
TEST(ShellPrint, WithoutThePrintSystemsLibraryThePrinterIsNotReady) {
    Dl_info where{};
    if (dladdr(reinterpret_cast<void*>(&cupsServer), &where) == 0 || where.dli_fname == nullptr)
        GTEST_SKIP() << "the print system's library was not found";
    const std::string library = fs::canonical(where.dli_fname).string();
    const std::string hide = "mount --bind /dev/null '" + library + "' && exec \"$0\" \"$@\"";
    TempDir probe("print-nolib-probe");
    RunOptions check;
    check.program = "/usr/bin/unshare";
    check.args = {"--mount", "sh", "-c", hide, "/bin/true"};
    check.keys.reset();
    if (::access("/usr/bin/unshare", X_OK) != 0 || test::runPlanner(probe.path(), check).exitStatus != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare --mount needs the right to mount)";

    // A print server with a ready default queue, which the planner would
    // print to with the library (F7MakesOneTitledJobInUtf8).
    CupsServer cups;
    if (!cups.ok())
        GTEST_SKIP() << cups.whyNot();
    ASSERT_TRUE(cups.addQueue("TEXT", CupsServer::Output::text)) << cups.whyNot();
    ASSERT_TRUE(cups.setDefault("TEXT"));
    RunOptions o = throughPrintSystem(cups);
    o.program = "/usr/bin/unshare";
    o.args = {"--mount", "sh", "-c", hide, test::plannerPath()};
    Trip t("print-nolib", "<snap m>q<snap s><Esc>J", o);
    EXPECT_EQ(t.result.exitStatus, 0) << t.result.describe();
    EXPECT_EQ(t.result.err, "");
    EXPECT_EQ(rtrim(t.screen("m").row(29)), notReady);
    EXPECT_EQ(rtrim(t.screen("s").row(29)), statusLine);
    EXPECT_TRUE(cups.jobs("TEXT").empty());
}

// A slow print command does not hold the planner: after a bounded wait it
// runs on by itself, and the planner takes keys again and ends normally.
TEST(ShellPrint, SlowCommandDoesNotHoldThePlanner) {
    TempDir out("print-slow-out");
    RunOptions o;
    o.printer = "|cat > '" + (out.path() / "got").string() + "'; sleep 10";
    o.timeoutSeconds = 30;
    Trip t("print-slow", "<snap s><Esc>J", o);
    EXPECT_FALSE(t.result.timedOut) << t.result.describe();
    EXPECT_EQ(t.result.exitStatus, 0) << t.result.describe();
    EXPECT_EQ(rtrim(t.screen("s").row(29)), statusLine);
    EXPECT_THAT(test::readTextFile(out.path() / "got"), HasSubstr(fromUtf8));
}

// The print system's library belongs to the planner only: the command-line
// tools beside it print nothing and need none of it. The planner loads it when
// it first prints (the tests above print through it), so no program needs it
// to start; only the planner names it to load.
TEST(ShellPrint, OnlyThePlannerLoadsThePrintSystem) {
    const fs::path bin = fs::path(test::plannerPath()).parent_path();
    auto neededAtStart = [](const fs::path& program) {
        std::string said;
        std::FILE* p = ::popen(("readelf -d '" + program.string() + "' 2>&1").c_str(), "r");
        if (p == nullptr)
            return std::string("(readelf did not start)");
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            said.append(buf, n);
        ::pclose(p);
        if (said.find("(NEEDED)") == std::string::npos)
            return std::string("(no dynamic section read: ") + said + ")";
        return std::string(said.find("libcups") != std::string::npos ? "yes" : "no");
    };
    auto namesTheLibrary = [](const fs::path& program) {
        std::ifstream in(program, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.find("libcups.so.2") != std::string::npos;
    };
    EXPECT_EQ(neededAtStart(bin / "zwr"), "no");
    EXPECT_TRUE(namesTheLibrary(bin / "zwr"));
    for (const char* tool : {"zwr-route", "zwr-build", "zwr-bench", "zwr-soak"}) {
        if (fs::exists(bin / tool)) {
            EXPECT_EQ(neededAtStart(bin / tool), "no") << tool;
            EXPECT_FALSE(namesTheLibrary(bin / tool)) << tool;
        }
    }
}

}  // namespace

}  // namespace zwr
