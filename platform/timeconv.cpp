/*
 * Converts times by integer arithmetic between FILETIME ticks, Unix time, local time, calendar
 * fields, FAT dates and ISO 8601 text. A FILETIME is split into whole days, a time of day and a
 * remainder below one second. The days pass through the two civil-date helpers, which count from
 * 1970, so 134774 days are added or removed to reach 1601. FAT dates go through the calendar form
 * and rely on its range check. Shared state is limited to a per-thread cache of the zone offset
 * and the date text held by each ISO writer.
 */
#include "platform/timeconv.h"

#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years run from March here, so a leap day is the last day of its year and the month lengths
    // follow one formula. January and February therefore belong to the year before.
    y -= m <= 2;
    // Eras are 400 years of 146097 days. The division is made to round down for negative years,
    // which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself: y 1969, era 4,
    // yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same March-based eras.
void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of doe before dividing by 365; without this the last days of an era
    // would spill into a later year. Day 0 has doe 135080, and (135080 - 92 + 3 - 0) / 365 gives
    // 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 10 and 11 are January and February, which the next line moves
    // back to the following civil year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, since it indexes the table unchecked.
int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

struct timespec FileTimeToTimespec(uint64_t fileTime)
{
    struct timespec ts {};
    if (fileTime >= kFileTimeUnixEpoch) {
        uint64_t since = fileTime - kFileTimeUnixEpoch;
        ts.tv_sec = static_cast<time_t>(since / kFileTimeTicksPerSecond);
        ts.tv_nsec = static_cast<long>((since % kFileTimeTicksPerSecond) * 100);
    } else {
        uint64_t before = kFileTimeUnixEpoch - fileTime;
        // Seconds are rounded up so that tv_nsec stays non-negative, as a timespec needs. One tick
        // before 1970 gives secs 1 and rest 9999999, that is tv_sec -1 and tv_nsec 999999900.
        uint64_t secs = (before + kFileTimeTicksPerSecond - 1) / kFileTimeTicksPerSecond;
        uint64_t rest = secs * kFileTimeTicksPerSecond - before;
        ts.tv_sec = -static_cast<time_t>(secs);
        ts.tv_nsec = static_cast<long>(rest * 100);
    }
    return ts;
}

uint64_t TimespecToFileTime(const struct timespec& ts)
{
    const int64_t minSeconds = -static_cast<int64_t>(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
    if (ts.tv_sec < minSeconds)
        return 0;
    uint64_t secondsSince1601 = static_cast<uint64_t>(ts.tv_sec - minSeconds);
    // Times too late for 64 bits saturate. The limit leaves one second of ticks free, so adding
    // the nanoseconds below cannot overflow.
    if (secondsSince1601 > (UINT64_MAX - kFileTimeTicksPerSecond) / kFileTimeTicksPerSecond)
        return UINT64_MAX;
    uint64_t ticks = secondsSince1601 * kFileTimeTicksPerSecond;
    if (ts.tv_nsec > 0)
        ticks += static_cast<uint64_t>(ts.tv_nsec) / 100;
    return ticks;
}

int64_t CurrentZoneOffsetSeconds()
{
    // Reading the zone costs far more than the rest of a conversion, and a reader converts times for every record:
    // the offset is kept for the second in which it was read, and read again when the TZ variable changes.
    struct Cache {
        time_t second = -1;
        bool bTzSet = false;
        std::string tz;
        int64_t offset = 0;
    };
    thread_local Cache cache;
    const time_t now = ::time(nullptr);
    const char* tz = std::getenv("TZ");
    // An unset TZ and an empty one are told apart by the flag. The text is compared with a copy,
    // because the environment's own string may change in place.
    if (now == cache.second && (tz != nullptr) == cache.bTzSet && (tz == nullptr || cache.tz == tz))
        return cache.offset;
    struct tm local {};
    const int64_t offset = ::localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
    cache.second = now;
    cache.bTzSet = tz != nullptr;
    cache.tz = tz != nullptr ? tz : "";
    cache.offset = offset;
    return offset;
}

uint64_t LocalFileTimeToFileTime(uint64_t localTime)
{
    return LocalFileTimeToFileTime(localTime, CurrentZoneOffsetSeconds());
}

// Local time is UTC plus the offset, so the offset is subtracted: one hour east takes off
// 36000000000 ticks. The offset is applied as given, whatever season localTime falls in.
uint64_t LocalFileTimeToFileTime(uint64_t localTime, int64_t zoneOffsetSeconds)
{
    int64_t shift = zoneOffsetSeconds * static_cast<int64_t>(kFileTimeTicksPerSecond);
    return static_cast<uint64_t>(static_cast<int64_t>(localTime) - shift);
}

uint64_t FileTimeToLocalFileTime(uint64_t utcTime)
{
    int64_t shift = CurrentZoneOffsetSeconds() * static_cast<int64_t>(kFileTimeTicksPerSecond);
    return static_cast<uint64_t>(static_cast<int64_t>(utcTime) + shift);
}

CalendarTime FileTimeToCalendar(uint64_t fileTime)
{
    CalendarTime cal {};
    uint64_t seconds = fileTime / kFileTimeTicksPerSecond;
    cal.hundredNanos = static_cast<uint32_t>(fileTime % kFileTimeTicksPerSecond);
    // Days since 1601-01-01, then shifted to days since 1970-01-01 for the civil conversion.
    int64_t days = static_cast<int64_t>(seconds / kSecondsPerDay) - 134774;
    int64_t rest = static_cast<int64_t>(seconds % kSecondsPerDay);
    CivilFromDays(days, cal.year, cal.month, cal.day);
    cal.hour = static_cast<int>(rest / 3600);
    cal.minute = static_cast<int>(rest / 60 % 60);
    cal.second = static_cast<int>(rest % 60);
    return cal;
}

bool CalendarToFileTime(const CalendarTime& cal, uint64_t& fileTime)
{
    // The month is tested before DaysInMonth indexes by it. The year limit keeps the ticks within
    // a signed 64-bit value.
    if (cal.year < 1601 || cal.year > 30827 || cal.month < 1 || cal.month > 12 || cal.day < 1 ||
        cal.day > DaysInMonth(cal.year, cal.month) || cal.hour < 0 || cal.hour > 23 || cal.minute < 0 ||
        cal.minute > 59 || cal.second < 0 || cal.second > 59 || cal.hundredNanos >= kFileTimeTicksPerSecond)
        return false;
    int64_t days = DaysFromCivil(cal.year, static_cast<unsigned>(cal.month), static_cast<unsigned>(cal.day)) + 134774;
    uint64_t seconds = static_cast<uint64_t>(days) * kSecondsPerDay + static_cast<uint64_t>(cal.hour) * 3600 +
                       static_cast<uint64_t>(cal.minute) * 60 + static_cast<uint64_t>(cal.second);
    fileTime = seconds * kFileTimeTicksPerSecond + cal.hundredNanos;
    return true;
}

// The bit fields can hold month 0 or 15, day 0 or minute 63; CalendarToFileTime rejects these.
// Date 0x5821 splits into 44, 1 and 1, which is 2024-01-01.
bool DosDateTimeToFileTime(uint16_t date, uint16_t time, uint64_t& fileTime)
{
    CalendarTime cal {};
    cal.year = 1980 + (date >> 9);
    cal.month = (date >> 5) & 0x0F;
    cal.day = date & 0x1F;
    cal.hour = time >> 11;
    cal.minute = (time >> 5) & 0x3F;
    cal.second = (time & 0x1F) * 2;
    return CalendarToFileTime(cal, fileTime);
}

bool FileTimeToDosDateTime(uint64_t fileTime, uint16_t& date, uint16_t& time)
{
    CalendarTime cal = FileTimeToCalendar(fileTime);
    // Seven bits of year reach 1980 + 127 = 2107. Outside that range date and time stay untouched;
    // inside it an odd second is rounded down to the even one.
    if (cal.year < 1980 || cal.year > 2107)
        return false;
    date = static_cast<uint16_t>(((cal.year - 1980) << 9) | (cal.month << 5) | cal.day);
    time = static_cast<uint16_t>((cal.hour << 11) | (cal.minute << 5) | (cal.second / 2));
    return true;
}

std::string FileTimeToIso8601(uint64_t fileTime)
{
    char text[kIso8601Max];
    return std::string(text, FormatIso8601(fileTime, text));
}

size_t FormatIso8601(uint64_t fileTime, char* out)
{
    Iso8601Writer writer;
    return writer.Format(fileTime, out);
}

size_t Iso8601Writer::Format(uint64_t fileTime, char* out)
{
    if (fileTime == 0)
        return 0;
    const uint64_t seconds = fileTime / kFileTimeTicksPerSecond;
    const uint64_t day = seconds / kSecondsPerDay;
    // The initial UINT64_MAX is no day a FILETIME can reach, so the first call builds the date
    // text.
    if (day != m_u64Day) {
        int year = 0, month = 0, dayOfMonth = 0;
        CivilFromDays(static_cast<int64_t>(day) - 134774, year, month, dayOfMonth);
        // The year has four digits or more (a FILETIME reaches the year 58,000 and some).
        char digits[8];
        int n = 0;
        // Digits come out lowest first and are padded to four with zeros, then copied in reverse.
        for (unsigned y = static_cast<unsigned>(year); n < 4 || y != 0; y /= 10)
            digits[n++] = static_cast<char>('0' + y % 10);
        char* p = m_Date;
        while (n > 0)
            *p++ = digits[--n];
        const int parts[] = {month, dayOfMonth};
        for (int v : parts) {
            *p++ = '-';
            *p++ = static_cast<char>('0' + v / 10);
            *p++ = static_cast<char>('0' + v % 10);
        }
        *p++ = 'T';
        m_DateLength = static_cast<size_t>(p - m_Date);
        m_u64Day = day;
    }
    std::memcpy(out, m_Date, m_DateLength);
    char* p = out + m_DateLength;
    const auto rest = static_cast<unsigned>(seconds % kSecondsPerDay);
    const unsigned fields[] = {rest / 3600, rest / 60 % 60, rest % 60};
    for (unsigned v : fields) {
        *p++ = static_cast<char>('0' + v / 10);
        *p++ = static_cast<char>('0' + v % 10);
        *p++ = ':';
    }
    // The loop leaves a colon after the seconds, and the Z takes its place.
    p[-1] = 'Z';
    return static_cast<size_t>(p - out);
}

}  // namespace plat
