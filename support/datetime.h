// Local date and time, read from the calendar clock at the moment of each call.
#pragma once

int ofSecondsNow();  // 0-59 (60 during a leap second)
int ofMinutesNow();  // 0-59
int ofHoursNow();    // 0-23
int ofDayNow();      // day of the month, 1-31
int ofMonthNow();    // 1-12, January is 1
int ofYearNow();     // the calendar year itself, e.g. 2026
int ofWeekdayNow();  // 0-6, Sunday is 0
