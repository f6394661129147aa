#include "options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "endpoints.h"

namespace school_server {

namespace {

// Both limits are inclusive. Every failure, be it bad syntax, overflow or a value out of range,
// ends in the same message.
int parseInt(std::string_view text, std::string_view what, int min, int max) {
    int value = 0;
    // from_chars skips no spaces and takes no plus sign. It stops at the first character that
    // doesn't fit, so comparing end with the end of the text is what rejects "80x".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw UsageError(std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", got '" + std::string(text) + "'");
    return value;
}

std::string endpointName(std::string_view text, std::string_view option) {
    // Returns the resolved name rather than the text as typed, so that different spellings of one
    // endpoint share one key.
    if (auto name = resolveEndpointName(text)) return *name;
    throw UsageError(std::string(option) + ": unknown endpoint '" + std::string(text) +
                     "' (use an endpoint name such as api_users, a table name such as users, or submit)");
}

// Splits ENDPOINT=VALUE at the first "=": endpoint names hold none, values may.
std::pair<std::string, std::string> endpointAndValue(std::string_view text, std::string_view option) {
    // "users=500" splits at index 5 into "users" and "500". "users", "=500" and "users=" are
    // refused, while a value such as "text/html; charset=utf-8" keeps its own "=".
    const auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == text.size())
        throw UsageError(std::string(option) + " expects ENDPOINT=VALUE, got '" + std::string(text) + "'");
    return {endpointName(text.substr(0, eq), option), std::string(text.substr(eq + 1))};
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    o.submissionPath = std::string(kDefaultSubmissionPath);
    std::optional<SchoolSource> chosenSource;
    auto chooseSource = [&](SchoolSource s) {
        if (chosenSource && *chosenSource != s)
            throw UsageError("choose only one of --demo, --data-dir and --generate");
        chosenSource = s;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = flag.substr(eq + 1);
            flag.resize(eq);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError(flag + " needs a value");
            return args[++i];
        };
        auto noValue = [&] {
            if (inlineValue) throw UsageError(flag + " takes no value");
        };

        if (flag == "--help" || flag == "-h") {
            noValue();
            o.help = true;
        } else if (flag == "--port") {
            o.port = parseInt(value(), "--port", 0, 65535);
        } else if (flag == "--demo") {
            noValue();
            chooseSource(SchoolSource::Demo);
        } else if (flag == "--data-dir") {
            chooseSource(SchoolSource::DataDir);
            o.dataDir = value();
        } else if (flag == "--generate") {
            noValue();
            chooseSource(SchoolSource::Generated);
        } else if (flag == "--scale") {
            const std::string text = value();
            try {
                size_t used = 0;
                o.scale = std::stod(text, &used);
                if (used != text.size() || !(o.scale > 0.0) || o.scale > 100.0) throw std::invalid_argument(text);
            } catch (const std::logic_error&) {
                throw UsageError("--scale must be a number above 0 and at most 100, got '" + text + "'");
            }
        } else if (flag == "--api-key") {
            o.apiKey = value();
        } else if (flag == "--submissions") {
            o.submissionsFile = value();
        } else if (flag == "--submission-path") {
            o.submissionPath = value();
            if (o.submissionPath.empty() || o.submissionPath.front() != '/')
                throw UsageError("--submission-path must begin with /");
        } else if (flag == "--updates-dir") {
            o.updatesDir = value();
        } else if (flag == "--dump") {
            o.dumpDir = value();
        } else if (flag == "--dump-demo") {
            chooseSource(SchoolSource::Demo);
            o.dumpDir = value();
        } else if (flag == "--delay-ms") {
            o.delayMs = parseInt(value(), "--delay-ms", 0, 600000);
        } else if (flag == "--clock-offset") {
            o.clockOffsetSeconds = parseInt(value(), "--clock-offset", -100 * 86400, 100 * 86400);
        } else if (flag == "--quiet") {
            noValue();
            o.quiet = true;
        } else if (flag == "--fail") {
            auto [name, status] = endpointAndValue(value(), flag);
            o.failStatus[name] = parseInt(status, "--fail status", 200, 599);
        } else if (flag == "--malformed") {
            o.malformed.insert(endpointName(value(), flag));
        } else if (flag == "--no-data") {
            o.noData.insert(endpointName(value(), flag));
        } else if (flag == "--close") {
            o.close.insert(endpointName(value(), flag));
        } else if (flag == "--stall") {
            const std::string v = value();
            o.stall.insert(v == kUpdatesEndpoint ? v : endpointName(v, flag));
        } else if (flag == "--endless") {
            o.endless.insert(endpointName(value(), flag));
        } else if (flag == "--trickle") {
            const std::string v = value();
            const bool updates = v.rfind(std::string(kUpdatesEndpoint) + "=", 0) == 0;
            auto [name, ms] = updates ? std::pair{std::string(kUpdatesEndpoint), v.substr(kUpdatesEndpoint.size() + 1)}
                                      : endpointAndValue(v, flag);
            o.trickleMs[name] = parseInt(ms, "--trickle interval", 1, 60000);
        } else if (flag == "--body") {
            auto [name, file] = endpointAndValue(value(), flag);
            o.bodyFiles[name] = file;
        } else if (flag == "--content-type") {
            auto [name, type] = endpointAndValue(value(), flag);
            o.contentTypes[name] = type;
        } else {
            throw UsageError("unknown option '" + args[i] + "'");
        }
    }
    o.source = chosenSource.value_or(SchoolSource::Demo);
    return o;
}

std::string usageText() {
    // The defaults for port, scale and content type are repeated here as plain text, so a change
    // to them elsewhere needs an edit here too.
    return R"(Usage: school_server [options]

Serves a school's tables and takes exam submissions on 127.0.0.1. The first line
on stdout is "PORT <n>" once the server accepts connections.

Data (choose one):
  --demo                  built-in demo school (default)
  --data-dir DIR          serve DIR/<endpoint>.json, read on every request; a
                          missing file is served as {"data":[]}
  --generate              generated large school for benchmarks
  --scale F               size factor for --generate (default 1)

Server:
  --port N                port to listen on (default 8765; 0 picks a free one)
  --api-key KEY           answer 401 unless the x-api-key header equals KEY
  --submissions FILE      append every submission as one JSON line to FILE
  --submission-path PATH  path of the submission POST (default
                          /apis/api_exam_responses/add)
  --updates-dir DIR       serve the files of DIR under /updates/ (no key needed)
  --quiet                 do not log requests to stderr
  --dump DIR              write the selected school's bodies as DIR/<endpoint>.json
                          and exit
  --dump-demo DIR         same as --demo --dump DIR

Fault injection (ENDPOINT: api_users ... api_student_credentials, a table name
such as users, or submit; options may be repeated):
  --fail ENDPOINT=STATUS  answer with STATUS; a 2xx status keeps the normal body
  --delay-ms N            wait N ms before every response
  --clock-offset S        send Date headers S seconds off this machine's clock
                          (-3600: the server's clock an hour behind)
  --malformed ENDPOINT    serve a body that is not valid JSON
  --no-data ENDPOINT      serve a JSON object without "data"
  --close ENDPOINT        close the connection without any response
  --stall ENDPOINT        send the headers and half the body, then nothing more
                          (ENDPOINT "updates": every file of --updates-dir)
  --trickle ENDPOINT=MS   send the body 16 bytes at a time, one piece every MS ms
                          (ENDPOINT "updates": every file of --updates-dir)
  --endless ENDPOINT      serve a list of records that never ends, in chunks
                          without a Content-Length, until the client gives up
  --body ENDPOINT=FILE    serve the bytes of FILE instead of the table
  --content-type ENDPOINT=TYPE
                          Content-Type header to send (default
                          application/json; charset=utf-8)

Endpoints:
  GET  /apis/<endpoint>/get_all   for the nine endpoints below
  POST /apis/api_exam_responses/add  (or --submission-path)
  GET  /updates/<file>             with --updates-dir

  api_users api_students api_class_list_students api_class_list api_exams
  api_exam_items api_school_periods api_school_year api_student_credentials
)";
}

}  // namespace school_server
