// Every program's command line from the outside: standard output that cannot
// be written is an error (status 1 and a message), a reader that went away
// ends the program quietly, and each option --help lists is in the man page
// (and every option the man page or the README gives the program is in its
// --help).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string dataDir = ZWR_SOURCE_DIR "/data/nl";

struct Program {
    const char* name;
    const char* path;
};
const Program programs[] = {
    {"zwr", ZWR_PLANNER_BIN},
    {"zwr-route", ZWR_ROUTE_BIN},
    {"zwr-build", ZWR_BUILD_BIN},
    {"zwr-settings", ZWR_SETTINGS_BIN},
};

struct Result {
    int status = -1;  // exit status, -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
};

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

enum class Output { captured, devFull, closedPipe, closedPipeSignalBlocked };

// Runs the program with `args`; its standard output captured, /dev/full, or a
// pipe whose reader has gone.
Result run(const char* path, std::vector<std::string> args, Output output = Output::captured) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return {};
    const bool closedPipe = output == Output::closedPipe || output == Output::closedPipeSignalBlocked;
    if (closedPipe)
        close(outPipe[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        if (output == Output::devFull) {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
        } else {
            dup2(outPipe[1], 1);
        }
        dup2(errPipe[1], 2);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        std::signal(SIGPIPE, SIG_IGN);  // as a careless parent may leave it
        if (output == Output::closedPipeSignalBlocked) {
            // Blocked across exec: the writes fail with EPIPE instead.
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
        }
        std::vector<char*> argv{const_cast<char*>(path)};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    Result r;
    if (!closedPipe) {
        r.out = readAll(outPipe[0]);
        close(outPipe[0]);
    }
    r.err = readAll(errPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    return r;
}

// What each program writes on standard output, enough to pass a pipe's buffer
// where it can (the gpx of a long route).
struct Writing {
    const char* path;
    std::vector<std::string> args;
};
std::vector<Writing> writings() {
    std::vector<Writing> w;
    for (const Program& p : programs)
        w.push_back({p.path, {"--help"}});
    w.push_back({ZWR_ROUTE_BIN, {"--version"}});
    w.push_back({ZWR_ROUTE_BIN, {"--data", dataDir, "Amsterdam", "Maastricht"}});
    w.push_back({ZWR_ROUTE_BIN, {"--data", dataDir, "--quiet", "Amsterdam", "Maastricht"}});
    w.push_back({ZWR_ROUTE_BIN, {"--data", dataDir, "--format=gpx", "--detail=0", "Groningen", "Maastricht"}});
    w.push_back({ZWR_ROUTE_BIN, {"--data", dataDir, "--format=json", "Groningen", "Maastricht"}});
    w.push_back({ZWR_ROUTE_BIN, {"--data", dataDir, "--list", "Oost"}});
    w.push_back({ZWR_SETTINGS_BIN, {"--data", dataDir}});
    return w;
}

std::string described(const Writing& w) {
    std::string s = w.path;
    for (const std::string& a : w.args)
        s += " " + a;
    return s;
}

TEST(CliOutput, EveryProgramWritesItsOutputWhole) {
    for (const Writing& w : writings()) {
        SCOPED_TRACE(described(w));
        const Result r = run(w.path, w.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(r.out.empty());
    }
}

TEST(CliOutput, AFullDiskIsAnErrorOfStatusOne) {
    for (const Writing& w : writings()) {
        SCOPED_TRACE(described(w));
        const Result r = run(w.path, w.args, Output::devFull);
        EXPECT_EQ(r.status, 1) << r.err;
        // The reason where the close tells it; a write that failed before
        // the end may leave only the fact.
        EXPECT_TRUE(r.err.find(": standard output: No space left on device\n") != std::string::npos ||
                    r.err.find(": standard output could not be written\n") != std::string::npos)
            << r.err;
    }
}

TEST(CliOutput, AReaderThatWentAwayEndsTheProgramQuietly) {
    for (const Writing& w : writings()) {
        SCOPED_TRACE(described(w));
        for (const Output output : {Output::closedPipe, Output::closedPipeSignalBlocked}) {
            const Result r = run(w.path, w.args, output);
            EXPECT_EQ(r.signal, SIGPIPE) << "status " << r.status << ": " << r.err;
            EXPECT_EQ(r.err, "");
        }
    }
}

// ---- --help, the man pages and the README --------------------------------------

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The options named in a text: "--name" or "-x" not inside a word.
std::set<std::string> optionsIn(const std::string& text) {
    static const std::regex option("(^|[^A-Za-z0-9_-])(--?[a-z](?:[a-z-]*[a-z])?)(?![A-Za-z0-9_])");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert((*it)[2]);
    found.erase("-");
    return found;
}

std::string helpText(const Program& p) {
    const Result r = run(p.path, {"--help"});
    EXPECT_EQ(r.status, 0) << p.name;
    return r.out;
}

// Every option --help names.
std::set<std::string> helpOptions(const Program& p) {
    return optionsIn(helpText(p));
}

// The options that head a line of --help's list ("  -h, --help" heads --help),
// which the synopsis shows; the others are their other names.
std::set<std::string> listedOptions(const Program& p) {
    static const std::regex head("(^|\n)  (?:-[a-z], )?(--?[a-z](?:[a-z-]*[a-z])?)");
    const std::string text = helpText(p);
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), head); it != std::sregex_iterator(); ++it)
        found.insert((*it)[2]);
    return found;
}

// A section of a man page (from ".SH NAME" to the next ".SH"), with roff's
// escaped hyphens plain.
std::string manSection(const std::string& page, const std::string& name) {
    const size_t start = page.find(".SH " + name + "\n");
    if (start == std::string::npos)
        return "";
    const size_t end = page.find("\n.SH ", start + 1);
    std::string text = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

TEST(CliManPages, AgreeWithHelp) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const std::set<std::string> help = helpOptions(p);
        ASSERT_FALSE(help.empty());
        const std::string page = fileText(std::string(ZWR_SOURCE_DIR "/packaging/man/") + p.name + ".1");
        const std::string synopsis = manSection(page, "SYNOPSIS");
        const std::set<std::string> inSynopsis = optionsIn(synopsis);
        const std::set<std::string> inOptions = optionsIn(manSection(page, "OPTIONS"));
        for (const std::string& o : help)
            EXPECT_TRUE(inOptions.count(o)) << o << " of --help is not in the man page's OPTIONS";
        // A long list stands in the synopsis as "options".
        if (synopsis.find("options") == std::string::npos) {
            for (const std::string& o : listedOptions(p))
                EXPECT_TRUE(inSynopsis.count(o)) << o << " of --help is not in the man page's SYNOPSIS";
        }
        for (const std::string& o : inOptions)
            EXPECT_TRUE(help.count(o)) << o << " of the man page's OPTIONS is not in --help";
        for (const std::string& o : inSynopsis)
            EXPECT_TRUE(help.count(o)) << o << " of the man page's SYNOPSIS is not in --help";
    }
}

// Every option the README gives a program (on a line, after the program's
// name) is one of its --help.
TEST(CliManPages, ReadmeUsesOnlyOptionsOfHelp) {
    std::map<std::string, std::set<std::string>> help;
    for (const Program& p : programs)
        help[p.name] = helpOptions(p);
    std::istringstream readme(fileText(ZWR_SOURCE_DIR "/README.md"));
    static const std::regex program("(^|[^A-Za-z0-9_/.-])(zwr(-route|-build|-settings)?)(?=[ `])");
    std::string line;
    int checked = 0;
    while (std::getline(readme, line)) {
        std::vector<std::pair<size_t, std::string>> starts;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), program); it != std::sregex_iterator();
             ++it)
            starts.emplace_back(it->position(2), (*it)[2]);
        for (size_t i = 0; i < starts.size(); ++i) {
            const size_t end = i + 1 < starts.size() ? starts[i + 1].first : line.size();
            std::string words = line.substr(starts[i].first, end - starts[i].first);
            // Prose after the command: only the command's own words count.
            const size_t tick = words.find('`');
            if (tick != std::string::npos)
                words = words.substr(0, tick);
            const size_t comment = words.find("  #");
            if (comment != std::string::npos)
                words = words.substr(0, comment);
            for (const std::string& o : optionsIn(words)) {
                ++checked;
                EXPECT_TRUE(help[starts[i].second].count(o))
                    << o << " is not an option of " << starts[i].second << ": " << line;
            }
        }
    }
    EXPECT_GT(checked, 10);
}

// ---- bash completion of zwr-route -------------------------------------------

// The completions the script offers for the words of a command line whose
// last word is being typed, as "[a][b]".
std::string completions(const std::vector<std::string>& words) {
    std::string script = "source '" ZWR_SOURCE_DIR "/tools/zwr-route/zwr-route.bash'; COMP_WORDS=(";
    for (const std::string& w : words)
        script += "'" + w + "' ";
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
              "; _zwr_route; printf '[%s]' \"${COMPREPLY[@]}\"";
    const Result r = run("/bin/bash", {"--norc", "-c", script});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(CliCompletion, OptionsValuesAndPlaceNames) {
    const std::string route = ZWR_ROUTE_BIN;
    const struct {
        std::vector<std::string> words;
        const char* offered;
    } cases[] = {
        {{route, "--fo"}, "[--format]"},
        {{route, "--qu"}, "[--quiet]"},
        {{route, "--format", ""}, "[text][json][gpx][geojson]"},
        {{route, "--format=g"}, "[--format=gpx][--format=geojson]"},
        {{route, "--criterion", "d"}, "[distance]"},
        {{route, "--detail", ""}, "[0][1][2]"},
        // Place names from the data directory of --data, whatever the case
        // and accents typed, quoted for the shell, without the list's markers.
        {{route, "--data", dataDir, "den h"}, "[Den\\ Haag]"},
        {{route, "--data=" + dataDir, "Amsterdam", "tweede exloe"}, "[Tweede\\ Exlo\xC3\xABrmond]"},
        {{route, "--data", dataDir, "Qqq"}, "[]"},  // printf of no words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(completions(c.words), c.offered);
    }
}

}  // namespace
