// The output of `vardamo-harness fullscan` read back: its candidate lines and its counters, for the full-scan
// tests of both readers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// One candidate line: rank from 1, file-system code, first sector, sector count, sectors per cluster, score, files,
// folders, label.
struct FullScanRow {
    uint64_t rank = 0;
    int32_t code = 0;
    uint64_t first = 0;
    uint64_t count = 0;
    uint32_t spc = 0;
    int32_t score = 0;
    uint32_t files = 0;
    uint32_t folders = 0;
    std::string label;
};

// Runs `fullscan --image IMAGE`: the candidates, best first, and the counters (name to value). Test failures when
// the command fails or a line is not as the command prints it.
void FullScan(const std::string& image, std::vector<FullScanRow>& rows, std::map<std::string, uint64_t>& counters);

}  // namespace testsupport
