// school_server: the local school server for the demo, the tests and the benchmarks.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "demo_school.h"
#include "endpoints.h"
#include "generated_school.h"
#include "options.h"
#include "server.h"

namespace fs = std::filesystem;
using namespace school_server;

namespace {

std::unique_ptr<BodySource> makeSource(const Options& options) {
    const std::time_t now = std::time(nullptr);
    switch (options.source) {
        case SchoolSource::DataDir:
            if (!fs::is_directory(options.dataDir))
                throw std::runtime_error("--data-dir is not a directory: " + options.dataDir);
            return std::make_unique<DirectoryBodies>(options.dataDir);
        case SchoolSource::Generated:
            return std::make_unique<FixedBodies>(renderBodies(buildGeneratedSchool(now, options.scale)));
        case SchoolSource::Demo:
            break;
    }
    return std::make_unique<FixedBodies>(renderBodies(buildDemoSchool(now)));
}

void dump(const BodySource& source, const fs::path& dir) {
    fs::create_directories(dir);
    for (const auto& e : kTableEndpoints) {
        const fs::path file = dir / (std::string(e.name) + ".json");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << source.body(e.name) << '\n';
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
}

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

int serve(const Options& options, std::unique_ptr<BodySource> source) {
    SchoolServer server(options, std::move(source));
    const int port = server.bind(options.port);
    std::printf("PORT %d\n", port);
    std::fflush(stdout);

    std::thread signalThread([&] {
        const sigset_t signals = stopSignals();
        int signal = 0;
        sigwait(&signals, &signal);
        server.stop();
    });
    server.run();
    pthread_kill(signalThread.native_handle(), SIGTERM);  // wakes it when no signal came
    signalThread.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    // Stop signals go to one waiting thread instead of interrupting arbitrary ones, so
    // stopping can call into the server safely; every later thread inherits the mask.
    // Blocked from the start, a signal during start-up is held and still ends the
    // server cleanly as soon as it serves.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "school_server: " << e.what() << "\n\n" << usageText();
        return 2;
    }
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    try {
        auto source = makeSource(options);
        if (!options.dumpDir.empty()) {
            dump(*source, options.dumpDir);
            return 0;
        }
        return serve(options, std::move(source));
    } catch (const std::exception& e) {
        std::cerr << "school_server: " << e.what() << '\n';
        return 1;
    }
}
