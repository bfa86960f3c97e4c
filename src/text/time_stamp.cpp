/*
 * Peels whole years, then whole months, off the day count and writes each field at its fixed
 * offset, without a terminating NUL.
 */
#include "text/time_stamp.h"

#include "text/decimal_string.h"

namespace {

bool LeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

void PutTimeStamp(std::int64_t local, char* out) {
  // Times before 1970 are shown as its first second.
  if (local < 0) local = 0;
  std::int64_t days = local / 86400;
  unsigned second = static_cast<unsigned>(local % 86400);
  unsigned year = 1970;
  while (days >= (LeapYear(year) ? 366 : 365)) days -= LeapYear(year++) ? 366 : 365;
  static const unsigned char kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  unsigned month = 0;
  for (;; ++month) {
    unsigned length = kMonthDays[month] + (month == 1 && LeapYear(year) ? 1 : 0);
    // Day 59 of a leap year, counted from 0, leaves 28 after January, which is below 29: February
    // 29.
    if (days < length) break;
    days -= length;
  }
  PutDecimal(year, 4, out);
  out[4] = '-';
  PutDecimal(month + 1, 2, out + 5);
  out[7] = '-';
  PutDecimal(static_cast<unsigned>(days) + 1, 2, out + 8);
  out[10] = ' ';
  PutDecimal(second / 3600, 2, out + 11);
  out[13] = ':';
  // 3725 seconds are 62 minutes, so 2 past the hour.
  PutDecimal(second / 60 % 60, 2, out + 14);
  out[16] = ':';
  PutDecimal(second % 60, 2, out + 17);
  out[19] = ' ';
}
