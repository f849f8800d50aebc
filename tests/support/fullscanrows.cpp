/*
 * Runs the harness through a shell command and turns its tab-separated output into candidate rows
 * and a map of counters. FullScan sends each line through Fields, whose first field tells a
 * counter line from a candidate. Rows are appended to what the caller passes in, so a reused
 * vector keeps its old rows.
 */
#include "fullscanrows.h"

#include <sstream>

#include <gtest/gtest.h>

#include "testpaths.h"

namespace testsupport {

namespace {

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        f.push_back(field);
    // getline yields nothing after a final tab, so an empty label would be lost: "a\tb\t" gives
    // two fields in the loop and the third here.
    if (!line.empty() && line.back() == '\t')
        f.emplace_back();
    return f;
}

}  // namespace

void FullScan(const std::string& image, std::vector<FullScanRow>& rows, std::map<std::string, uint64_t>& counters)
{
    int code = 0;
    std::istringstream lines(RunCommand("'" VARDAMO_HARNESS "' fullscan --image '" + image + "' 2>/dev/null", &code));
    // A failed ASSERT leaves only this function; the caller runs on with whatever was gathered so
    // far.
    ASSERT_EQ(code, 0) << image;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f = Fields(line);
        if (!f.empty() && f[0] == "counters") {
            for (size_t i = 1; i < f.size(); ++i) {
                size_t eq = f[i].find('=');
                ASSERT_NE(eq, std::string::npos) << line;
                counters[f[i].substr(0, eq)] = std::stoull(f[i].substr(eq + 1));
            }
            continue;
        }
        ASSERT_EQ(f.size(), 9u) << line;
        rows.push_back({std::stoull(f[0]), std::stoi(f[1]), std::stoull(f[2]), std::stoull(f[3]),
                        static_cast<uint32_t>(std::stoul(f[4])), std::stoi(f[5]),
                        static_cast<uint32_t>(std::stoul(f[6])), static_cast<uint32_t>(std::stoul(f[7])), f[8]});
    }
}

}  // namespace testsupport
