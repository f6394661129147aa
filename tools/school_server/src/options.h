#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace school_server {

enum class SchoolSource { Demo, DataDir, Generated };

struct Options {
    int port = 8765;
    SchoolSource source = SchoolSource::Demo;
    std::string dataDir;
    double scale = 1.0;
    std::string apiKey;  // empty: no key required
    std::string submissionsFile;
    std::string submissionPath;
    std::string updatesDir;
    std::string dumpDir;  // write the bodies there and exit
    int delayMs = 0;
    long long clockOffsetSeconds = 0;  // the Date header this far from this machine's clock
    bool quiet = false;
    bool help = false;

    // Fault injection, keyed by endpoint name (see resolveEndpointName).
    std::map<std::string, int> failStatus;
    std::set<std::string> malformed;
    std::set<std::string> noData;
    std::set<std::string> close;
    std::set<std::string> stall;
    std::set<std::string> endless;
    std::map<std::string, int> trickleMs;
    std::map<std::string, std::string> bodyFiles;
    std::map<std::string, std::string> contentTypes;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name; throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

std::string usageText();

}  // namespace school_server
