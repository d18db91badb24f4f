// Key scripts and keyboard bytes, the printer port and the OS file services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "platform/backend.h"
#include "platform/sdlwindow.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/osfile.h"
#include "platform/printerport.h"

namespace zwr {

namespace {

std::string tempDir(const std::string& name) {
    auto dir = std::filesystem::path(ZWR_TEST_TMP) / ("platform-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<int> parse(const std::string& text) {
    std::vector<KeyScriptItem> items;
    keyScriptParse(text.data(), text.size(), &items);
    std::vector<int> bytes;
    for (const KeyScriptItem& item : items)
        bytes.push_back(item.snapName[0] ? -1 : item.byte);
    return bytes;
}

bool ready(uint8_t status) {
    return ((status ^ 0x90) & 0xB8) == 0;
}

}  // namespace

TEST(KeyScript, TokensCharactersAndUtf8) {
    struct Case {
        const char* script;
        std::vector<int> bytes;
    };
    const Case cases[] = {
        {"ab\n<Enter>\r\n", {'a', 'b', 13}},
        {"<Tab><Esc><Backspace>", {9, 27, 8}},
        {"<F7><Up><Down><PgUp><PgDn>", {0, 0x41, 0, 0x48, 0, 0x50, 0, 0x49, 0, 0x51}},
        {"Zoëterwoude", {'Z', 'o', 0x89, 't', 'e', 'r', 'w', 'o', 'u', 'd', 'e'}},
        {"é ü ß €", {0x82, ' ', 0x81, ' ', 0xE1, ' ', '?'}},
        // Letters CP437 lacks as the data sets store them; a malformed or
        // cut sequence is no key.
        {"Èze Ĳ", {'E', 'z', 'e', ' ', 'I', 'J'}},
        {"a\xFF\xC3", {'a'}},
        {"<lt>Enter>", {'<', 'E', 'n', 't', 'e', 'r', '>'}},
        {"a<b <enter", {'a', '<', 'b', ' ', '<', 'e', 'n', 't', 'e', 'r'}},
        {"x<snap first>y", {'x', -1, 'y'}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.script), c.bytes) << c.script;

    std::vector<KeyScriptItem> items;
    const std::string script = "<snap out/screen 1>";
    keyScriptParse(script.data(), script.size(), &items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_STREQ(items[0].snapName, "out/screen 1");
}

TEST(KeyScript, Cp437Conversions) {
    for (int b = 1; b < 256; ++b) {
        if (b < 32 || b == 127)
            continue;
        EXPECT_EQ(cp437FromUnicode(cp437Unicode[b]), b) << b;
    }
    uint32_t cp = 0;
    EXPECT_EQ(utf8Decode("\xC3\xAB", 2, &cp), 2);
    EXPECT_EQ(cp, 0xEBu);
    EXPECT_EQ(utf8Decode("\xC3", 1, &cp), 1);  // cut short
    EXPECT_EQ(cp, 0xFFFDu);
    EXPECT_EQ(utf8Decode("\xC0\x80", 2, &cp), 1);  // overlong
    EXPECT_EQ(cp, 0xFFFDu);
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("ZWR_DISPLAY", "headless", 1);
        setenv("ZWR_ADAPTER", "ega", 1);
        ASSERT_NE(displaySetMode(displayModeHighest), 0);
        keyboardResetScript();
    }
    void TearDown() override { displaySetMode(displayModeDefault); }
    void script(const std::string& text) {
        std::ofstream(dir + "/keys") << text;
        setenv("ZWR_KEYS", (dir + "/keys").c_str(), 1);
    }
    std::string dir;
};

TEST_F(Keyboard, ReadsTheScriptAndTakesSnapshots) {
    script("a<snap " + dir + "/first><F7>\n");
    displaySetCursor(3, 1);
    displayWriteChar('Q', 14, 1);
    EXPECT_EQ(keyboardReadByte(), 'a');
    EXPECT_EQ(keyboardReadByte(), 0);
    EXPECT_EQ(keyboardReadByte(), 0x41);
    EXPECT_TRUE(std::filesystem::exists(dir + "/first.png"));
    std::string text = readFile(dir + "/first.txt");
    EXPECT_EQ(text.substr(81, 80), "   Q" + std::string(76, ' '));
}

// A script much longer than one parse slice, with tokens, UTF-8 characters,
// a lone '<', an unknown token and snapshots throughout: the keys come out as
// the parse of the whole text gives them, and the snapshots are taken where
// they stand.
TEST_F(Keyboard, ALongScriptReadsAsTheWholeTextParses) {
    std::string text;
    for (int i = 0; i < 900; ++i) {
        text += "Zoëterwoude<Down><Enter>";
        if (i % 7 == 0)
            text += "a<b";
        if (i % 11 == 0)
            text += "<foo><lt>\n";
        if (i == 450)
            text += "<snap " + dir + "/middle>";
        text += "<F7>é";
    }
    text += "<snap " + dir + "/end>";
    script(text);
    std::vector<KeyScriptItem> items;
    keyScriptParse(text.data(), text.size(), &items);
    size_t middleAt = 0;
    std::vector<uint8_t> expected;
    for (const KeyScriptItem& item : items) {
        if (item.snapName[0] == 0)
            expected.push_back(item.byte);
        else if (std::string(item.snapName) == dir + "/middle")
            middleAt = expected.size();
    }
    ASSERT_GT(middleAt, 4096u);
    std::vector<uint8_t> got;
    for (size_t i = 0; i < expected.size(); ++i) {
        got.push_back(keyboardReadByte());
        if (i + 1 == middleAt) {
            EXPECT_FALSE(std::filesystem::exists(dir + "/middle.png"));
        }
        if (i == middleAt) {
            EXPECT_TRUE(std::filesystem::exists(dir + "/middle.png"));
        }
    }
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(std::filesystem::exists(dir + "/end.png"));
    keyboardTakePendingSnapshots();
    EXPECT_TRUE(std::filesystem::exists(dir + "/end.png"));
}

TEST_F(Keyboard, SnapshotsBeforeTheNextKeyAreTakenWhenGraphicsEnd) {
    script("<snap " + dir + "/last>z<snap " + dir + "/later>");
    displaySetCursor(0, 0);
    displayWriteChar('E', 15, 1);
    displaySetMode(displayModeDefault);
    EXPECT_TRUE(std::filesystem::exists(dir + "/last.png"));
    EXPECT_EQ(readFile(dir + "/last.txt").substr(0, 2), "E ");
    EXPECT_FALSE(std::filesystem::exists(dir + "/later.png"));  // stands after a key
}

// The platform reports the end of the script and ends nothing itself; the
// end stays reported on every later read.
TEST_F(Keyboard, EndOfScriptIsReportedOnEveryLaterRead) {
    script("x");
    EXPECT_EQ(keyboardReadByte(), 'x');
    EXPECT_EQ(keyboardReadByte(), keyboardInputEnded);
    EXPECT_EQ(keyboardEndReason(), keyboardScriptEnded);
    EXPECT_EQ(keyboardReadByte(), keyboardInputEnded);
}

TEST_F(Keyboard, AMissingOrUnreadableScriptEndsAtOnce) {
    unsetenv("ZWR_KEYS");
    EXPECT_EQ(keyboardReadByte(), keyboardInputEnded);
    EXPECT_EQ(keyboardEndReason(), keyboardScriptEnded);
    setenv("ZWR_KEYS", (dir + "/missing").c_str(), 1);
    keyboardResetScript();
    EXPECT_EQ(keyboardReadByte(), keyboardInputEnded);
    EXPECT_EQ(keyboardEndReason(), keyboardScriptEnded);
}

// A display backend named by ZWR_DISPLAY that nothing registered gives no
// graphics mode and no input; a registered one is chosen when graphics start.
TEST(DisplayBackends, ChosenByNameWhenGraphicsStart) {
    displaySetMode(displayModeDefault);
    setenv("ZWR_ADAPTER", "vga", 1);
    setenv("ZWR_DISPLAY", "nowhere", 1);
    EXPECT_EQ(displaySetMode(displayModeHighest), 0);
    EXPECT_EQ(keyboardReadByte(), keyboardInputEnded);
    EXPECT_EQ(keyboardEndReason(), keyboardWindowClosed);

    struct Recording final : DisplayBackend {
        static std::vector<std::string>& log() {
            static std::vector<std::string> calls;
            return calls;
        }
        bool open(int w, int h) override {
            log().push_back("open " + std::to_string(w) + "x" + std::to_string(h));
            return true;
        }
        void close() override { log().push_back("close"); }
        void present(const BackendFrame& f) override {
            log().push_back("present " + std::to_string(f.width) + " " + std::to_string(f.pixels[0]));
        }
        int waitByte() override {
            log().push_back("wait");
            return 'k';
        }
        int inputEnd() const override { return 0; }
        void takeDueSnapshots() override { log().push_back("snapshots"); }
    };
    registerDisplayBackend("nowhere", [] { return std::unique_ptr<DisplayBackend>(new Recording); });
    Recording::log().clear();
    ASSERT_NE(displaySetMode(displayModeHighest), 0);
    displaySetColor(3);
    displaySetPixel(0, 0);
    EXPECT_EQ(keyboardReadByte(), 'k');
    displaySetMode(displayModeDefault);
    EXPECT_THAT(Recording::log(), ::testing::ElementsAre("open 640x480", "present 640 0", "present 640 3",
                                                         "wait", "snapshots", "close"));
    setenv("ZWR_DISPLAY", "headless", 1);
}

class Printer : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
    }
    void TearDown() override {
        printerPortFlush();
        printerPortUsePrintSystem(nullptr);
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("ZWR_PRINTER");
    }
    static void send(const std::string& text) {
        for (char c : text)
            EXPECT_TRUE(ready(printerPortWrite(static_cast<uint8_t>(c))));
    }
    std::string dir, savedPath;
};

TEST_F(Printer, PathReceivesTheBytesAppended) {
    std::string out = dir + "/lpt1";
    setenv("ZWR_PRINTER", out.c_str(), 1);
    EXPECT_EQ(printerPortStatus(), 0x90);
    send("Van Aa\n\r\f");
    printerPortFlush();
    EXPECT_EQ(readFile(out), "Van Aa\n\r\f");
    send("\xE1");
    printerPortFlush();
    EXPECT_EQ(readFile(out), "Van Aa\n\r\f\xE1");

    setenv("ZWR_PRINTER", (dir + "/no/such/dir/lpt1").c_str(), 1);
    uint8_t status = printerPortStatus();
    EXPECT_FALSE(ready(status));
    EXPECT_TRUE(status & printerIoError);
    EXPECT_FALSE(ready(printerPortWrite('x')));
    // Once the device is there, the next check finds it.
    std::filesystem::create_directories(dir + "/no/such/dir");
    EXPECT_EQ(printerPortStatus(), 0x90);
}

TEST_F(Printer, CommandReceivesTheBytesThroughAPipe) {
    std::string out = dir + "/piped";
    setenv("ZWR_PRINTER", ("|cat > '" + out + "'").c_str(), 1);
    EXPECT_TRUE(ready(printerPortStatus()));
    printerPortFlush();
    EXPECT_FALSE(std::filesystem::exists(out));  // checking the port starts no job
    EXPECT_TRUE(ready(printerPortStatus()));
    send("Totaal 12.5\n\r\f");
    EXPECT_EQ(printerPortFlush(), 0);
    EXPECT_EQ(readFile(out), "Totaal 12.5\n\r\f");

    // A command that stops reading loses the bytes but not the planner.
    setenv("ZWR_PRINTER", "|true", 1);
    uint8_t status = 0x90;
    for (int i = 0; i < 200000; ++i)
        status = printerPortWrite('x');
    EXPECT_FALSE(ready(status));
    EXPECT_EQ(printerPortFlush(), -1);

    setenv("ZWR_PRINTER", "|", 1);
    EXPECT_FALSE(ready(printerPortStatus()));
}

// A recording stand-in for the system's print system.
struct FakePrintSystem {
    static inline bool ready = false;
    static inline int result = 0;
    static inline std::vector<std::pair<std::string, std::string>> jobs;  // title, text
    static bool isReady() { return ready; }
    static int submit(const char* title, const char* text, size_t size) {
        jobs.emplace_back(title, std::string(text, size));
        return result;
    }
    static constexpr PrintSystem system{isReady, submit};
};

TEST_F(Printer, UnsetUsesTheDefaultPrinterOfThePrintSystem) {
    unsetenv("ZWR_PRINTER");
    // No print system installed (the tools) and one without a default
    // destination: not ready, and bytes written anyway are a lost job.
    for (const PrintSystem* system : {static_cast<const PrintSystem*>(nullptr), &FakePrintSystem::system}) {
        printerPortUsePrintSystem(system);
        FakePrintSystem::ready = false;
        uint8_t status = printerPortStatus();
        EXPECT_FALSE(ready(status));
        EXPECT_FALSE(status & printerSelected);
        EXPECT_FALSE(ready(printerPortWrite('x')));
        EXPECT_EQ(printerPortFlush(), -1);
    }
    EXPECT_TRUE(FakePrintSystem::jobs.empty());

    // A default printer: one job per flush, titled, in UTF-8 with the
    // control codes kept; the next job has the default title again.
    FakePrintSystem::ready = true;
    EXPECT_TRUE(ready(printerPortStatus()));
    printerPortSetJobTitle("ZWR route Sint Odili\xC3\xABnberg \xE2\x80\x93 M\xC3\xBBnein");
    send("Sint Odili\x89nberg\n\rM\x96nein\n\r\f");
    EXPECT_EQ(printerPortFlush(), 0);
    send("x");
    EXPECT_EQ(printerPortFlush(), 0);
    ASSERT_EQ(FakePrintSystem::jobs.size(), 2u);
    EXPECT_EQ(FakePrintSystem::jobs[0].first, "ZWR route Sint Odili\xC3\xABnberg \xE2\x80\x93 M\xC3\xBBnein");
    EXPECT_EQ(FakePrintSystem::jobs[0].second, "Sint Odili\xC3\xABnberg\n\rM\xC3\xBBnein\n\r\f");
    EXPECT_EQ(FakePrintSystem::jobs[1].first, "ZWR route");

    // A job the print system refuses is reported lost.
    FakePrintSystem::result = -1;
    send("y");
    EXPECT_EQ(printerPortFlush(), -1);
    FakePrintSystem::result = 0;
    printerPortUsePrintSystem(nullptr);
    FakePrintSystem::jobs.clear();
}

// The encoding of each sink: a path keeps the port's CP437 bytes, a command
// gets UTF-8, ZWR_PRINTER_ENCODING chooses either way. The UTF-8 forms are
// written out here, not computed with the planner's own table.
TEST_F(Printer, EncodingOfEachSink) {
    const std::string cp437 = "Sint Odili\x89nberg, M\x96nein, caf\x82 \xE1\xB0\n\r\f";
    const std::string utf8 = "Sint Odili\xC3\xABnberg, M\xC3\xBBnein, caf\xC3\xA9 \xC3\x9F\xE2\x96\x91\n\r\f";
    struct Case {
        bool command;
        const char* encoding;  // nullptr: unset
        const std::string& expected;
    };
    const Case cases[] = {
        {false, nullptr, cp437}, {false, "utf-8", utf8}, {false, "UTF8", utf8}, {false, "cp437", cp437},
        {true, nullptr, utf8},   {true, "cp437", cp437}, {true, "utf-8", utf8}, {true, "latin9", utf8},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = dir + "/out" + std::to_string(n++);
        setenv("ZWR_PRINTER", c.command ? ("|cat > '" + out + "'").c_str() : out.c_str(), 1);
        if (c.encoding)
            setenv("ZWR_PRINTER_ENCODING", c.encoding, 1);
        else
            unsetenv("ZWR_PRINTER_ENCODING");
        ASSERT_TRUE(ready(printerPortStatus()));
        send(cp437);
        EXPECT_EQ(printerPortFlush(), 0);
        EXPECT_EQ(readFile(out), c.expected)
            << (c.command ? "command " : "file ") << (c.encoding ? c.encoding : "");
    }
    unsetenv("ZWR_PRINTER_ENCODING");
}

// Every way a printout can be lost is reported by the flush; the port is
// ready for the next job afterwards.
TEST_F(Printer, LostJobsAreReported) {
    const std::string ok = dir + "/ok";
    struct Case {
        std::string printer;
        int result;
    };
    const Case cases[] = {
        {"|false", -1},    {"|/nonexistent/cmd", -1}, {"|exit 3", -1}, {"|kill -9 $$", -1},
        {"/dev/full", -1}, {"|cat > /dev/null", 0},   {ok, 0},
    };
    for (const Case& c : cases) {
        setenv("ZWR_PRINTER", c.printer.c_str(), 1);
        EXPECT_TRUE(ready(printerPortStatus())) << c.printer;
        for (char ch : std::string("route\n\r\f"))
            printerPortWrite(static_cast<uint8_t>(ch));
        EXPECT_EQ(printerPortFlush(), c.result) << c.printer;
    }
    EXPECT_EQ(readFile(ok), "route\n\r\f");
    // A command that stops reading half-way loses the rest: reported too.
    setenv("ZWR_PRINTER", "|head -c 10 > /dev/null", 1);
    for (int i = 0; i < 300000; ++i)
        printerPortWrite('x');
    EXPECT_EQ(printerPortFlush(), -1);
}

// A command's output stays off the planner's terminal, it inherits no
// descriptor of the planner, and none is left open after the job.
TEST_F(Printer, CommandIsKeptApart) {
    // A descriptor of the planner's that is not close-on-exec.
    const int stray = dup2(STDIN_FILENO, 77);
    ASSERT_EQ(stray, 77);
    const auto openFds = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto before = openFds();
    const std::string fds = dir + "/fds";
    setenv("ZWR_PRINTER",
           ("|cat > /dev/null; echo to-stdout; echo to-stderr >&2; ls /proc/$$/fd > '" + fds + "'").c_str(),
           1);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    send("route\f");
    EXPECT_EQ(printerPortFlush(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(openFds(), before);
    const std::string inherited = "\n" + readFile(fds);
    EXPECT_NE(inherited.find("\n0\n1\n"), std::string::npos) << inherited;
    EXPECT_EQ(inherited.find("\n77\n"), std::string::npos) << inherited;
    close(stray);
}

// A command that takes long is left running after the wait; it is reaped
// later without waiting, so the planner never waits for it and no zombie stays.
TEST_F(Printer, SlowCommandRunsOnAndIsReaped) {
    printerPortSetCommandWait(50);
    const std::string done = dir + "/done";
    setenv("ZWR_PRINTER", ("|cat > /dev/null; sleep 1; touch '" + done + "'").c_str(), 1);
    send("route\f");
    EXPECT_EQ(printerPortFlush(), 0);  // handed over
    EXPECT_EQ(printerPortRunningCommands(), 1);
    // Waits for the command's own end (bounded), not for a fixed time.
    for (int i = 0; i < 1000 && printerPortRunningCommands() > 0; ++i)
        usleep(10000);
    EXPECT_EQ(printerPortRunningCommands(), 0);
    EXPECT_TRUE(std::filesystem::exists(done));
    printerPortSetCommandWait(5000);
}

TEST(OsFile, SyncReplaceRemove) {
    std::string dir = tempDir("osfile");
    std::string a = dir + "/params.tmp", b = dir + "/params.ra";
    std::FILE* f = std::fopen(a.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    EXPECT_EQ(osSyncFile(f), 0);
    std::fclose(f);
    std::ofstream(b) << "old";
    EXPECT_EQ(osReplaceFile(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(readFile(b), "new");
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(osReplaceFile(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(osRemoveFile(b.c_str()), 0);
    EXPECT_EQ(osRemoveFile(b.c_str()), 0);     // already gone: fine
    EXPECT_EQ(osRemoveFile(dir.c_str()), -1);  // a directory is not a file
}

TEST(WindowKeys, EventsBecomeConsoleBytesOnce) {
    auto keyDown = [](SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        return e;
    };
    auto text = [](const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        return e;
    };
    struct Case {
        SDL_Event event;
        std::vector<int> bytes;
    };
    const Case cases[] = {
        {keyDown(SDLK_RETURN), {13}},
        {keyDown(SDLK_KP_ENTER), {13}},
        {keyDown(SDLK_TAB), {9}},
        {keyDown(SDLK_ESCAPE), {27}},
        {keyDown(SDLK_BACKSPACE), {8}},
        {keyDown(SDLK_F7), {0, 0x41}},
        {keyDown(SDLK_UP), {0, 0x48}},
        {keyDown(SDLK_PAGEUP), {0, 0x49}},
        {keyDown(SDLK_DOWN), {0, 0x50}},
        {keyDown(SDLK_PAGEDOWN), {0, 0x51}},
        {keyDown(SDLK_a), {}},  // its character comes as text input
        {text("a"), {'a'}},
        {text("ë"), {0x89}},
        {text("Zo€"), {'Z', 'o', '?'}},
        {text("Èze"), {'E', 'z', 'e'}},
        {text("Ĳ"), {'I', 'J'}},
        {text("a\xC3"), {'a'}},
        {text("\t"), {}},
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        int n = sdlTranslateEvent(&c.event, out, static_cast<int>(sizeof out));
        ASSERT_GE(n, 0);
        EXPECT_EQ(std::vector<int>(out, out + n), c.bytes);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    uint8_t out[4];
    EXPECT_EQ(sdlTranslateEvent(&quit, out, 4), -1);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EQ(sdlTranslateEvent(&close, out, 4), -1);
}

}  // namespace zwr
