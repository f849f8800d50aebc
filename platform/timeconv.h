// Time conversions: FILETIME (100-ns ticks since 1601-01-01 UTC), Unix time, local time and FAT (DOS) dates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace plat {

constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;  // 1970-01-01 as a FILETIME
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;

// FILETIME <-> Unix time. A FILETIME before 1970 gives a negative tv_sec.
struct timespec FileTimeToTimespec(uint64_t fileTime);
uint64_t TimespecToFileTime(const struct timespec& ts);  // 0 for times before 1601

// The zone's current offset from UTC in seconds (east positive). Both directions below use this one value, so a
// round trip is exact.
int64_t CurrentZoneOffsetSeconds();
uint64_t LocalFileTimeToFileTime(uint64_t localTime);
uint64_t FileTimeToLocalFileTime(uint64_t utcTime);
// The same with the offset already taken (CurrentZoneOffsetSeconds), for callers that convert many times at once.
uint64_t LocalFileTimeToFileTime(uint64_t localTime, int64_t zoneOffsetSeconds);

// FAT date (bits 15-9 years since 1980, 8-5 month, 4-0 day) and time (15-11 hours, 10-5 minutes, 4-0 two-second
// units) as a FILETIME in the same (local) reckoning. False, and fileTime untouched, for an impossible date or time.
bool DosDateTimeToFileTime(uint16_t date, uint16_t time, uint64_t& fileTime);
bool FileTimeToDosDateTime(uint64_t fileTime, uint16_t& date, uint16_t& time);

// Calendar fields of a FILETIME (proleptic Gregorian, no time zone applied).
struct CalendarTime {
    int year, month, day, hour, minute, second;
    uint32_t hundredNanos;  // below one second
};
CalendarTime FileTimeToCalendar(uint64_t fileTime);
// False for fields out of range (month 1-12, day valid for the month, hour 0-23, minute 0-59, second 0-59).
bool CalendarToFileTime(const CalendarTime& cal, uint64_t& fileTime);

// "YYYY-MM-DDTHH:MM:SSZ" of a UTC FILETIME; empty for 0.
std::string FileTimeToIso8601(uint64_t fileTime);
// The same text written at out, which has room for kIso8601Max bytes (no terminating zero); its length, 0 for 0.
constexpr size_t kIso8601Max = 24;
size_t FormatIso8601(uint64_t fileTime, char* out);

// Writes times as FormatIso8601 does, keeping the date of the last day it wrote: the times of one listing mostly
// fall on a few days, so most of them need only the time of day worked out.
class Iso8601Writer {
public:
    size_t Format(uint64_t fileTime, char* out);

private:
    uint64_t m_u64Day = UINT64_MAX;   // days since 1601-01-01 of m_Date
    char m_Date[16] = {};             // "YYYY-MM-DDT"
    size_t m_DateLength = 0;
};

}  // namespace plat
