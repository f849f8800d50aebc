/*
 * Converts file times, counted in 100 ns ticks, to and from timespec, calendar fields, DOS dates,
 * local time and ISO 8601 text. Most cases go out and back and expect the starting value; the
 * others give input that has to be refused or clamped. The local-time test changes the TZ of the
 * whole process and leaves it at UTC.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/timeconv.h"

using namespace plat;

TEST(TimeConv, FileTimeAndUnixAgree)
{
    // 15 ticks of 100 ns are 1500 ns.
    struct timespec ts = FileTimeToTimespec(kFileTimeUnixEpoch + 15);
    EXPECT_EQ(ts.tv_sec, 0);
    EXPECT_EQ(ts.tv_nsec, 1500);
    EXPECT_EQ(TimespecToFileTime(ts), kFileTimeUnixEpoch + 15);

    // Before 1970 the seconds are negative and the nanoseconds still count forward.
    ts = FileTimeToTimespec(kFileTimeUnixEpoch - 5);
    // 5 ticks before the epoch are -500 ns, held as -1 s plus 999999500 ns.
    EXPECT_EQ(ts.tv_sec, -1);
    EXPECT_EQ(ts.tv_nsec, 999999500);
    EXPECT_EQ(TimespecToFileTime(ts), kFileTimeUnixEpoch - 5);

    // 1601 lies 11644473600 s before 1970, so this time has no unsigned tick count and becomes 0
    // instead of wrapping.
    EXPECT_EQ(TimespecToFileTime(timespec{-20000000000LL, 0}), 0u);  // before 1601
}

TEST(TimeConv, CalendarRoundTripAndLimits)
{
    CalendarTime cal{2024, 2, 29, 23, 59, 58, 1234567};
    uint64_t ft = 0;
    ASSERT_TRUE(CalendarToFileTime(cal, ft));
    CalendarTime back = FileTimeToCalendar(ft);
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.minute, 59);
    EXPECT_EQ(back.second, 58);
    EXPECT_EQ(back.hundredNanos, 1234567u);
    EXPECT_EQ(FileTimeToIso8601(ft), "2024-02-29T23:59:58Z");
    EXPECT_EQ(FileTimeToIso8601(kFileTimeUnixEpoch), "1970-01-01T00:00:00Z");
    // File time 0 gives empty text, not a date in 1601.
    EXPECT_EQ(FileTimeToIso8601(0), "");

    // Each row breaks one field: February 29 outside a leap year, month 13, month 0, April 31,
    // hour 24, minute 60.
    const CalendarTime bad[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0, 0}, {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0},
    };
    for (const CalendarTime& c : bad)
        EXPECT_FALSE(CalendarToFileTime(c, ft)) << c.year << "-" << c.month << "-" << c.day;
}

TEST(TimeConv, DosDates)
{
    // 2010-06-15 13:45:30: date = (30 << 9) | (6 << 5) | 15, time = (13 << 11) | (45 << 5) | 15.
    uint16_t date = static_cast<uint16_t>((30 << 9) | (6 << 5) | 15);
    // DOS time stores seconds halved, so 15 means 30 s; an even second is what lets the round trip
    // be exact.
    uint16_t time = static_cast<uint16_t>((13 << 11) | (45 << 5) | 15);
    uint64_t ft = 0;
    ASSERT_TRUE(DosDateTimeToFileTime(date, time, ft));
    EXPECT_EQ(FileTimeToIso8601(ft), "2010-06-15T13:45:30Z");
    uint16_t d2 = 0, t2 = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(ft, d2, t2));
    EXPECT_EQ(d2, date);
    EXPECT_EQ(t2, time);

    EXPECT_FALSE(DosDateTimeToFileTime(0, 0, ft));                       // month 0, day 0
    // The date is a valid 1980-01-01, so the refusal comes from the time alone.
    EXPECT_FALSE(DosDateTimeToFileTime(static_cast<uint16_t>((1 << 5) | 1), 0xFFFF, ft));  // hour 31
}

TEST(TimeConv, LocalRoundTripIsExact)
{
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    // This is 2022-06-18 04:26:40 UTC, when New York is on summer time, four hours behind.
    uint64_t utc = 133000000000000000ULL;
    EXPECT_EQ(LocalFileTimeToFileTime(FileTimeToLocalFileTime(utc)), utc);
    // Rules out a pair of conversions that pass the round trip by changing nothing.
    EXPECT_NE(FileTimeToLocalFileTime(utc), utc);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(FileTimeToLocalFileTime(utc), utc);
}

// The listing's formatter writes what "%04d-%02d-%02dT%02d:%02d:%02dZ" writes, years past 9999 included, whether
// the day is the one it wrote last or not.
TEST(TimeConv, Iso8601TextMatchesPrintf)
{
    const uint64_t day = 86400 * kFileTimeTicksPerSecond;
    // Neighbours share a day or cross midnight, 10 ticks stay within one second, and the final 1
    // goes back to the first day.
    const uint64_t times[] = {1, kFileTimeUnixEpoch, kFileTimeUnixEpoch + day - 1, kFileTimeUnixEpoch + day,
                              133000000000000000ULL, 133000000000000000ULL + 10, 2650467743990000000ULL,
                              2650467744000000000ULL, 0x7FFFFFFFFFFFFFFFULL, UINT64_MAX, 1};
    // One writer serves the whole loop, so whatever it keeps from one time meets the next.
    Iso8601Writer writer;
    for (uint64_t t : times) {
        CalendarTime cal = FileTimeToCalendar(t);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02dZ", cal.year, cal.month, cal.day,
                      cal.hour, cal.minute, cal.second);
        char text[kIso8601Max];
        // The string is built from the returned length, so the buffer needs no terminating zero.
        EXPECT_EQ(std::string(text, writer.Format(t, text)), expected) << t;
        EXPECT_EQ(FileTimeToIso8601(t), expected) << t;
    }
    EXPECT_EQ(FileTimeToIso8601(2650467744000000000ULL), "10000-01-01T00:00:00Z");
    char text[kIso8601Max];
    EXPECT_EQ(writer.Format(0, text), 0u);
}
