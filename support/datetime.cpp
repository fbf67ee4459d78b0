// Local date and time: the current calendar time broken down in the local time zone.
#include "support/datetime.h"

#include <ctime>

namespace {

constexpr int kTmYearBase = 1900;  // tm_year counts from 1900
constexpr int kTmMonthBase = 1;    // tm_mon counts January as 0

std::tm localNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

int ofSecondsNow() { return localNow().tm_sec; }
int ofMinutesNow() { return localNow().tm_min; }
int ofHoursNow() { return localNow().tm_hour; }
int ofDayNow() { return localNow().tm_mday; }
int ofMonthNow() { return localNow().tm_mon + kTmMonthBase; }
int ofYearNow() { return localNow().tm_year + kTmYearBase; }
int ofWeekdayNow() { return localNow().tm_wday; }
