/*
 * Looks up ids in the string table and checks that an unknown one gives empty text.
 */
#include <gtest/gtest.h>

#include "platform/stringtable.h"

TEST(StringTable, KnownAndUnknownIds)
{
    EXPECT_EQ(plat::LoadString(2075), "Floppy Disk");
    EXPECT_EQ(plat::LoadString(201), "Fibre Device");
    EXPECT_TRUE(plat::HasString(2077));
    EXPECT_EQ(plat::LoadString(999999), "");
    EXPECT_FALSE(plat::HasString(999999));
}
