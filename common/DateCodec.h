#pragma once
// Dates in images and files are 8-byte floating-point day counts from
// 30 December 1899, local time (the integral part counts days, the fraction is
// the time of day).
#include <cstdint>
#include <ctime>
#include <string>

class TMemoryStream;

double DayCountFromTime(std::time_t t);   // local time
std::time_t TimeFromDayCount(double days); // local time
double NowDayCount();

struct TDateParts {
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0;
};
double EncodeDayCount(const TDateParts& parts);
TDateParts DecodeDayCount(double days);

// The 8 little-endian bytes of the day count at an offset of a stream.
void WriteDayCountAt(int64_t offset, double days, TMemoryStream& stream);
double ReadDayCountAt(int64_t offset, const TMemoryStream& stream);
