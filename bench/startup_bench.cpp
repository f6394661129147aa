// Cold start to the first drawn sign-in page, and peak memory, against a minimal Qt Widgets
// window as the floor. Each program runs as its own process; wall time and ru_maxrss come
// from the kernel. Prints figures only.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
    double ms;
    long rssKb;
};

Sample runOnce(const std::string &program, const std::string &home) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("VELTRA_EXIT_ON_FIRST_FRAME", "1", 1);
        if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", program.c_str(), status);
        std::exit(1);
    }
    return {ms, usage.ru_maxrss};
}

Sample median(std::vector<Sample> s) {
    std::sort(s.begin(), s.end(), [](auto &a, auto &b) { return a.ms < b.ms; });
    Sample m = s[s.size() / 2];
    for (const auto &x : s) m.rssKb = std::max(m.rssKb, x.rssKb);
    return m;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CLIENT FLOOR [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    char tmpl[] = "/tmp/veltra-bench-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    runOnce(argv[1], home);  // the first run creates the database; later runs open it, as at a school
    std::vector<Sample> client, floor;
    for (int i = 0; i < runs; ++i) {
        floor.push_back(runOnce(argv[2], home));
        client.push_back(runOnce(argv[1], home));
    }
    const Sample c = median(client), f = median(floor);
    std::printf("start-up to first drawn sign-in page: client %.1f ms, floor %.1f ms, ratio %.2f (goal <= 1.2)\n",
                c.ms, f.ms, c.ms / f.ms);
    std::printf("peak RSS: client %.1f MB, floor %.1f MB, ratio %.2f (goal <= 1.3, and < 60 MB)\n", c.rssKb / 1024.0,
                f.rssKb / 1024.0, double(c.rssKb) / double(f.rssKb));
    return 0;
}
