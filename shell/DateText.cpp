/*
 * Converts between day counts and text. The formatters decode the count into date parts and print
 * fixed-width fields; TextToDateTime splits its text into number runs, picks the field order from
 * the separators, checks the ranges and encodes the parts again. Text written by DateTimeToText
 * has a form that TextToDateTime accepts.
 */
#include "shell/DateText.h"

#include "common/DateCodec.h"

#include <cctype>
#include <cstdio>
#include <vector>

AnsiString DateToText(double dayCount)
{
    TDateParts p = DecodeDayCount(dayCount);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
    return buf;
}

AnsiString TimeToText(double dayCount)
{
    TDateParts p = DecodeDayCount(dayCount);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
    return buf;
}

AnsiString DateTimeToText(double dayCount)
{
    return DateToText(dayCount) + " " + TimeToText(dayCount);
}

namespace {
// Splits the text into runs of digits, remembering the separator after each.
struct Token { int value; char sep; int digits; };

// Stops at six runs or at the first character that is not a digit where a run should start; what
// is left goes to rest. "2024-03-05 02:30:15 PM" gives six runs and the rest "PM".
bool Tokenize(const AnsiString& text, std::vector<Token>& out, AnsiString& rest)
{
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    while (i < n && out.size() < 6) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            break;
        int v = 0, digits = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // Digits after the sixth are counted but not added, so a long run cannot overflow v; a
            // run of more than four is then refused.
            if (digits < 6)
                v = v * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        if (digits > 4)
            return false;
        char sep = i < n ? text[i] : '\0';
        out.push_back({v, sep, digits});
        if (i < n)
            ++i;
        while (i < n && text[i] == ' ' && sep == ' ')
            ++i;
    }
    rest = text.substr(i < n ? i : n);
    return true;
}

bool ValidDate(int y, int m, int d)
{
    // February has 29 here; the leap year test below refuses that day in years such as 1900 but
    // not 2000.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    if (d > days[m - 1])
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && d == 29 && !leap);
}
} // namespace

double TextToDateTime(const AnsiString& text, double def)
{
    std::vector<Token> t;
    AnsiString rest;
    if (!Tokenize(text, t, rest) || t.size() < 3)
        return def;
    TDateParts p;
    char s = t[0].sep;
    // A first run of four digits is the year. Otherwise dots mean day first and slashes month
    // first: 05.03.2024 and 03/05/2024 are both 5 March.
    if (s == '-' && t[1].sep == '-' && t[0].digits == 4) {
        p.Year = t[0].value; p.Month = t[1].value; p.Day = t[2].value;
    } else if (s == '.' && t[1].sep == '.' && t[0].digits == 4) {
        p.Year = t[0].value; p.Month = t[1].value; p.Day = t[2].value;
    } else if (s == '.' && t[1].sep == '.') {
        p.Day = t[0].value; p.Month = t[1].value; p.Year = t[2].value;
    } else if (s == '/' && t[1].sep == '/') {
        p.Month = t[0].value; p.Day = t[1].value; p.Year = t[2].value;
    } else {
        return def;
    }
    // Refuses two-digit years such as 05.03.24 instead of guessing a century.
    if (t[2].digits != 4 && t[0].digits != 4)
        return def;
    if (!ValidDate(p.Year, p.Month, p.Day))
        return def;
    if (t.size() >= 5) {
        if (t[3].sep != ':')
            return def;
        p.Hour = t[3].value;
        p.Minute = t[4].value;
        p.Second = t.size() >= 6 ? t[5].value : 0;
        // A trailing AM/PM marker.
        AnsiString marker;
        for (char c : rest)
            if (c != ' ')
                marker += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // 12 PM stays 12 and 12 AM becomes 0; 2 PM becomes 14.
        if (marker == "PM" && p.Hour < 12)
            p.Hour += 12;
        else if (marker == "AM" && p.Hour == 12)
            p.Hour = 0;
        if (p.Hour > 23 || p.Minute > 59 || p.Second > 59)
            return def;
    } else if (t.size() == 4) {
        // An hour without minutes is refused, while a date alone is accepted.
        return def;
    }
    return EncodeDayCount(p);
}
