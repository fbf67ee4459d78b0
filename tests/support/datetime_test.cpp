// Local date and time: ranges and the calendar bases (January 1, Sunday 0, full year).
#include "support/datetime.h"

#include <gtest/gtest.h>

namespace {

// Day of the week, Sunday 0, computed from the date alone (Sakamoto's method).
int weekdayOf(int year, int month, int day) {
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

TEST(DateTimeTest, FieldsAgreeWithEachOther) {
  // Read twice and retry if a day boundary passed in between.
  int year, month, day, weekday;
  do {
    day = ofDayNow();
    year = ofYearNow();
    month = ofMonthNow();
    weekday = ofWeekdayNow();
  } while (day != ofDayNow());

  EXPECT_GE(year, 2024);
  EXPECT_LT(year, 10000);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  EXPECT_GE(day, 1);
  EXPECT_LE(day, 31);
  EXPECT_EQ(weekday, weekdayOf(year, month, day));

  int hours = ofHoursNow(), minutes = ofMinutesNow(), seconds = ofSecondsNow();
  EXPECT_GE(hours, 0);
  EXPECT_LE(hours, 23);
  EXPECT_GE(minutes, 0);
  EXPECT_LE(minutes, 59);
  EXPECT_GE(seconds, 0);
  EXPECT_LE(seconds, 60);
}

}  // namespace
