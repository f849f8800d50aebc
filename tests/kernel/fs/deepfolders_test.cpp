// Folder chains deeper than any volume can hold: a FAT volume made by mkfs.fat whose folders are then written in by
// hand, one folder and one file in each, and listed by the harness. Folders whose path would pass 32,767 UTF-16 units go straight
// under "Lost Files", so the listing stays small however deep the chain runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fatlisting.h"
#include "testpaths.h"

using testsupport::RunCommand;
using testsupport::ScratchFolder;
using testsupport::Split;

namespace {

class FatImage {
public:
    explicit FatImage(const std::string& path) : m_File(path, std::ios::in | std::ios::out | std::ios::binary)
    {
        const std::string boot = Read(0, 512);
        m_SectorSize = Le(boot, 11, 2);
        m_ClusterSize = m_SectorSize * Le(boot, 13, 1);
        m_FatStart = uint64_t{m_SectorSize} * Le(boot, 14, 2);
        m_FatCount = Le(boot, 16, 1);
        m_FatSize = uint64_t{m_SectorSize} * Le(boot, 22, 2);
        m_RootStart = m_FatStart + m_FatCount * m_FatSize;
        m_DataStart = m_RootStart + 32 * Le(boot, 17, 2);
    }
    bool Good() const { return m_File.good() && m_ClusterSize >= 512; }
    uint32_t ClusterSize() const { return m_ClusterSize; }

    // Cluster 0 stands for the root folder.
    uint64_t Offset(uint32_t cluster) const
    {
        return cluster == 0 ? m_RootStart : m_DataStart + uint64_t{cluster - 2} * m_ClusterSize;
    }
    void Write(uint64_t offset, const std::string& bytes)
    {
        m_File.seekp(static_cast<std::streamoff>(offset));
        m_File.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A one-cluster chain (FAT16).
    void EndChain(uint32_t cluster)
    {
        for (uint32_t k = 0; k < m_FatCount; ++k)
            Write(m_FatStart + k * m_FatSize + 2ull * cluster, std::string("\xFF\xFF", 2));
    }

private:
    std::string Read(uint64_t offset, size_t n)
    {
        std::string s(n, '\0');
        m_File.seekg(static_cast<std::streamoff>(offset));
        m_File.read(s.data(), static_cast<std::streamsize>(n));
        return s;
    }
    static uint32_t Le(const std::string& s, size_t at, int n)
    {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
        return v;
    }

    std::fstream m_File;
    uint32_t m_SectorSize = 0, m_ClusterSize = 0, m_FatCount = 0;
    uint64_t m_FatStart = 0, m_FatSize = 0, m_RootStart = 0, m_DataStart = 0;
};

std::string Le16(uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}

// A short entry: 11-byte name, attributes, first cluster, size; dated 2020-01-01.
std::string ShortEntry(const std::string& name11, uint8_t attributes, uint32_t cluster, uint32_t size)
{
    std::string e = name11;
    e += static_cast<char>(attributes);
    e += std::string(10, '\0');
    e += Le16(0) + Le16((40 << 9) | (1 << 5) | 1);   // time, date
    e += Le16(cluster);
    e += Le16(size & 0xFFFF) + Le16(size >> 16);
    return e;
}

// The long-name entries of a name given in UTF-16 units, last part first, then its short entry.
std::string NamedEntry(const std::vector<uint16_t>& units, const std::string& name11, uint8_t attributes,
                       uint32_t cluster, uint32_t size)
{
    uint8_t sum = 0;
    for (char c : name11)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(c));
    const size_t parts = (units.size() + 12) / 13;
    std::string out;
    for (size_t part = parts; part >= 1; --part) {
        std::string e(32, '\0');
        e[0] = static_cast<char>(part | (part == parts ? 0x40 : 0));
        e[11] = 0x0F;
        e[13] = static_cast<char>(sum);
        static const int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (size_t i = 0; i < 13; ++i) {
            const size_t u = (part - 1) * 13 + i;
            const uint32_t v = u < units.size() ? units[u] : u == units.size() ? 0 : 0xFFFF;
            e.replace(static_cast<size_t>(kAt[i]), 2, Le16(v));
        }
        out += e;
    }
    return out + ShortEntry(name11, attributes, cluster, size);
}

struct Chain {
    const char* what;
    std::vector<uint16_t> name;   // every folder's name, in UTF-16 units
    uint32_t levels;
    uint32_t kept;                // folders that stay in the chain below the root
};

// A FAT16 volume whose root holds a chain of `levels` folders, each in its own cluster and each holding F.TXT.
std::string MakeChainImage(const std::string& folder, const Chain& c)
{
    const std::string image = folder + "/chain.img";
    int code = -1;
    RunCommand("PATH=$PATH:/usr/sbin:/sbin mkfs.fat -F 16 -s 2 -n DEEP -i 0DEE0001 -C '" + image + "' 16384 2>&1",
               &code);
    if (code != 0)
        return "";
    FatImage fat(image);
    if (!fat.Good())
        return "";
    const uint32_t data = 2 + c.levels;   // the files share one cluster of data
    fat.Write(fat.Offset(data), "hello");
    fat.EndChain(data);
    for (uint32_t k = 0; k < c.levels; ++k) {
        const uint32_t cluster = 2 + k;
        const uint32_t parent = k == 0 ? 0 : cluster - 1;
        fat.Write(fat.Offset(parent) + (k == 0 ? 0 : 96), NamedEntry(c.name, "DEEP~1     ", 0x10, cluster, 0));
        fat.Write(fat.Offset(cluster), ShortEntry(".          ", 0x10, cluster, 0) +
                                           ShortEntry("..         ", 0x10, parent, 0) +
                                           ShortEntry("F       TXT", 0x20, data, 5));
        fat.EndChain(cluster);
    }
    return fat.Good() ? image : "";
}

std::vector<uint16_t> Repeat(std::vector<uint16_t> unit, size_t times)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

}  // namespace

TEST(DeepFolders, ChainsPastTheLongestPathGoUnderLostFiles)
{
    // Each folder adds its name and a separator: 255 units give 256 a level, so 127 levels fit in 32,767.
    const Chain chains[] = {
        {"long ASCII names", Repeat({'a'}, 255), 600, 127},
        {"names of two-byte characters count one unit each", Repeat({0xE9}, 200), 300, 163},
        {"characters beyond the basic plane count two units each", Repeat({0xD83D, 0xDE00}, 100), 300, 163},
        {"a deep chain of short names that a volume can hold stays whole", Repeat({'d'}, 1), 300, 300},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.what);
        const std::string image = MakeChainImage(ScratchFolder("deepfolders"), c);
        ASSERT_FALSE(image.empty()) << "cannot make the image";
        int code = -1;
        const std::string out = RunCommand("TZ=UTC '" VARDAMO_HARNESS "' ls --image '" + image + "'", &code);
        ASSERT_EQ(code, 0);
        EXPECT_LT(out.size(), 16u << 20);   // 600 levels of 255 units each would print 92 MB
        uint32_t inChain = 0, underLost = 0, files = 0;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> f = Split(line, '\t');
            ASSERT_EQ(f.size(), 8u) << line.substr(0, 200);
            const std::string& path = f[7];
            const bool lost = path.rfind("Lost Files/", 0) == 0;
            const size_t depth = static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
            size_t units = 0;
            for (char ch : path)
                units += ((ch & 0xC0) != 0x80 ? 1 : 0) + (static_cast<uint8_t>(ch) >= 0xF0 ? 1 : 0);
            EXPECT_LE(units, 32767u + 6) << "the longest folder path a volume holds, and a file name";
            if (f[3] == "20") {
                ++files;
                EXPECT_EQ(path.substr(path.size() - 6), "/F.TXT");
                EXPECT_EQ(f[4], "5");
                EXPECT_TRUE(!lost || depth == 2) << "a file stays in its folder";
            } else if (lost) {
                EXPECT_EQ(depth, 1u) << "each folder past the longest path goes under Lost Files alone";
                ++underLost;
            } else if (path != "Lost Files") {
                ++inChain;
            }
        }
        EXPECT_EQ(files, c.levels);
        EXPECT_EQ(inChain, c.kept);
        EXPECT_EQ(underLost, c.levels - c.kept);
    }
}
