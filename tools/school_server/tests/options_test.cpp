#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

using namespace school_server;

TEST(Options, DefaultsServeTheDemoSchool) {
    const Options o = parseOptions({});
    EXPECT_EQ(o.source, SchoolSource::Demo);
    EXPECT_EQ(o.submissionPath, "/apis/api_exam_responses/add");
    EXPECT_TRUE(o.apiKey.empty());
    EXPECT_TRUE(o.failStatus.empty());
}

TEST(Options, EndpointsMayBeNamedByEndpointTableOrPath) {
    const Options o = parseOptions({"--fail", "api_users=500", "--fail=exams=201", "--malformed",
                                    "/apis/api_school_year/get_all", "--close", "submit", "--trickle",
                                    "students=50", "--content-type", "api_exams=text/plain; charset=iso-8859-1",
                                    "--body", "class_list=/tmp/a=b.json", "--port=0", "--generate", "--scale",
                                    "0.5", "--endless", "exam_items"});
    EXPECT_EQ(o.failStatus.at("api_users"), 500);
    EXPECT_EQ(o.failStatus.at("api_exams"), 201);
    EXPECT_TRUE(o.malformed.contains("api_school_year"));
    EXPECT_TRUE(o.close.contains("submit"));
    EXPECT_EQ(o.trickleMs.at("api_students"), 50);
    EXPECT_TRUE(o.endless.contains("api_exam_items"));
    EXPECT_EQ(o.contentTypes.at("api_exams"), "text/plain; charset=iso-8859-1");
    EXPECT_EQ(o.bodyFiles.at("api_class_list"), "/tmp/a=b.json");
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.source, SchoolSource::Generated);
    EXPECT_DOUBLE_EQ(o.scale, 0.5);
    const Options feed = parseOptions({"--stall", "updates", "--trickle", "updates=20000"});
    EXPECT_TRUE(feed.stall.contains("updates"));
    EXPECT_EQ(feed.trickleMs.at("updates"), 20000);
}

TEST(Options, RejectsWhatItCannotServe) {
    const std::vector<std::vector<std::string>> invalid{
        {"--fail", "api_nothing=500"},
        {"--fail", "api_users"},
        {"--fail", "api_users=abc"},
        {"--port", "70000"},
        {"--port"},
        {"--demo", "--data-dir", "/tmp"},
        {"--scale", "0"},
        {"--submission-path", "apis/x"},
        {"--quiet=yes"},
        {"--frobnicate"},
    };
    // args.front() names the option in a failure message; no case is empty, so the call is valid.
    for (const auto& args : invalid) EXPECT_THROW(parseOptions(args), UsageError) << args.front();
}
