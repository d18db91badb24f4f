/*
 * Test helpers that run the built programs and read back what they produce, and that drive the
 * planner's own modules on a data directory. zwrRoute and haveGpxReader go through the shell.
 * runProgram forks and execs directly, collecting standard output and standard error through one
 * pipe, and readRouteFile parses the report of a Python reader run that way. loadPlanner fills the
 * global dataDirectory and loads the network, which plannerRoute then searches and walks link by
 * link. Call unloadPlanner when done.
 */
#include "data/data_support.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "names/nameindex.h"
#include "network/network.h"
#include "network/search.h"

namespace zwr {

namespace datatest {

RouteRun zwrRoute(const std::string& dataDir, const std::string& outDir,
                  const std::vector<std::string>& args) {
    // Each argument is wrapped in single quotes, and every quote inside it becomes '\'' (close,
    // escaped quote, reopen), so it's is passed as 'it'\''s'.
    std::string command = "cd '" + dataDir + "' && '" + std::string(ZWR_BIN_DIR) + "/zwr-route'";
    for (const std::string& a : args) {
        std::string quoted;
        for (const char c : a)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += " '" + quoted + "'";
    }
    command += " >'" + outDir + "/out' 2>'" + outDir + "/err'";
    RouteRun r;
    const int status = std::system(command.c_str());
    // A run ended by a signal gives -1; otherwise the shell's exit status.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Output goes to two files and is read back only after the shell has ended, which keeps out
    // and err apart.
    r.out = readBytes(outDir + "/out");
    r.err = readBytes(outDir + "/err");
    return r;
}

const char* const routeFilePython = "/usr/bin/python3";

bool haveGpxReader() {
    // True only when the interpreter is executable and can import gpxpy; the import's error text
    // is thrown away.
    return access(routeFilePython, X_OK) == 0 &&
           std::system((std::string(routeFilePython) + " -c 'import gpxpy' 2>/dev/null").c_str()) == 0;
}

bool readRouteFile(const std::string& kind, const std::string& path, RouteFile* f, std::string* said) {
    const RunResult run =
        runProgram({routeFilePython, std::string(ZWR_SOURCE_DIR) + "/tests/data/route_files.py", kind, path});
    // said gets the reader's whole combined output whether or not parsing succeeds, so a caller
    // can show it on failure.
    said->append(run.output);
    if (run.status != 0)
        return false;
    // All ten numbers must appear at the start of the output in exactly this order; fewer than ten
    // matched gives false.
    if (std::sscanf(said->c_str(),
                    "rows %d line %d first %lf %lf last %lf %lf linefirst %lf %lf linelast %lf %lf", &f->rows,
                    &f->line, &f->first[0], &f->first[1], &f->last[0], &f->last[1], &f->lineFirst[0],
                    &f->lineFirst[1], &f->lineLast[0], &f->lineLast[1]) != 10)
        return false;
    // The later lines are optional tagged lines; the offsets 8, 10 and 9 are the lengths of their
    // tags with the trailing space.
    std::istringstream lines(*said);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("unnamed ", 0) == 0)
            f->unnamed = std::atoi(line.c_str() + 8);
        else if (line.rfind("firstname ", 0) == 0)
            f->firstName = line.substr(10);
        else if (line.rfind("lastname ", 0) == 0)
            f->lastName = line.substr(9);
    }
    // unnamed starts at -1, so success needs an "unnamed" line in the output.
    return f->unnamed >= 0;
}

std::string makeTempDir(const std::string& tag) {
    // mkdtemp replaces the six X's in place, so the pattern is copied into a writable,
    // zero-terminated buffer.
    std::string pattern = std::string(ZWR_TEST_TMP) + "/data-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    char* made = mkdtemp(buffer.data());
    // Failure gives an empty string, which removeDir then ignores.
    return made ? std::string(made) : std::string();
}

void removeDir(const std::string& dir) {
    // Errors of remove_all are swallowed.
    std::error_code ignored;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ignored);
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code form, a missing directory gives an empty list instead of throwing; the
    // sort makes the order independent of the filesystem.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

RunResult runProgram(const std::vector<std::string>& argv, const std::string& workDir) {
    RunResult r;
    int fds[2];
    // If pipe or fork fails, the result keeps status -1 and empty output.
    if (pipe(fds) != 0)
        return r;
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        // The child sends both streams to the pipe's write end, so they interleave as written.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        // Status 127 means the chdir or the execv failed; execv does not search PATH, so argv[0]
        // must be a path.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent closes its write end so that read sees end of file once the child closes its
    // copy.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    // All output is drained before waitpid, so a child that fills the pipe is never left blocked.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

int loadPlanner(const std::string& dir) {
    // The directory must be set before loading; snprintf cuts it to dataPathSize.
    std::snprintf(dataDirectory, dataPathSize, "%s", dir.c_str());
    // On failure, the call that unloadPlanner makes runs before -1 is returned.
    if (loadNetworkData(31) == -1) {
        loadNetworkData(0);
        return -1;
    }
    return 0;
}

void unloadPlanner() {
    loadNetworkData(0);
}

static std::string firstToken(const char* text) {
    if (!text)
        return "";
    std::string s(text);
    // Leading separators are skipped and the text up to the next one is kept: "A2;E35" gives "A2",
    // and null or separators alone give "".
    size_t a = s.find_first_not_of(";(,");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_first_of(";(,", a);
    return s.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

PlannerRoute plannerRoute(NodeId from, NodeId to) {
    PlannerRoute r;
    // A nonzero result means no route, and found stays false.
    if (findRoute(from, to) != 0)
        return r;
    r.found = true;
    routeTotals(from, &r.minutes, &r.hectometres);
    NodeId q = from;
    // The walk follows nextRouteLink from `from`; the guard stops it after 100000 links in case
    // the chain never reaches `to`.
    for (int guard = 0; q != to && guard < 100000; ++guard) {
        const LinkId k = nextRouteLink(q);
        if (k == noLink)
            break;
        const std::string road = firstToken(roadNameOfLink(k));
        // Only consecutive repeats are dropped: A2, A2, A4, A2 becomes A2, A4, A2.
        if (!road.empty() && (r.roads.empty() || r.roads.back() != road))
            r.roads.push_back(road);
        q = network.links[k].farNode;
    }
    return r;
}

size_t descriptionRows(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    size_t rows = 0;
    int rules = 0;
    while (std::getline(lines, line)) {
        // Lines starting with five dashes are rules; only lines after the second rule and before
        // the third are counted.
        if (line.rfind("-----", 0) == 0)
            ++rules;
        else if (rules == 2)
            ++rows;
    }
    return rows;
}

std::vector<std::pair<uint16_t, uint16_t>> jsonNodes(const std::string& json) {
    std::vector<std::pair<uint16_t, uint16_t>> nodes;
    // The scan starts at the "nodes" key; ++at moves past each match so the next find looks
    // further on.
    size_t at = json.find("\"nodes\"");
    while ((at = json.find("{\"x\": ", at)) != std::string::npos) {
        unsigned x = 0, y = 0;
        if (std::sscanf(json.c_str() + at, "{\"x\": %u, \"y\": %u", &x, &y) == 2)
            nodes.emplace_back(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        ++at;
    }
    return nodes;
}

}  // namespace datatest

}  // namespace zwr
