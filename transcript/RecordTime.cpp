#include "transcript/RecordTime.h"

#include <array>
#include <cstdio>

#include "transcript/EncodingError.h"

namespace transcriber {

using namespace std::chrono;

namespace {

// The years that four digits can write.
constexpr RecordTime earliest = sys_days(year(0) / January / 1);
constexpr RecordTime latest = sys_days(year(10000) / January / 1) - milliseconds(1);

}  // namespace

std::string formatRecordTime(RecordTime time) {
    // Checked before any calendar arithmetic, which is only meaningful for sane years.
    if (time < earliest || time > latest) {
        throw EncodingError("Zeitpunkt außerhalb der Jahre 0000 bis 9999.");
    }
    const sys_days midnight = floor<days>(time);
    const year_month_day date(midnight);
    const hh_mm_ss<milliseconds> clock(time - midnight);

    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()),
                  static_cast<int>(clock.subseconds().count()));
    return buffer.data();
}

namespace {

// Reads `count` ASCII digits at `position`; advances past them on success.
std::optional<int> digits(std::string_view text, std::size_t& position, std::size_t count) {
    if (text.size() - position < count) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

bool literal(std::string_view text, std::size_t& position, char expected) {
    if (position >= text.size() || text[position] != expected) {
        return false;
    }
    ++position;
    return true;
}

}  // namespace

std::optional<RecordTime> parseRecordTime(std::string_view text) {
    std::size_t at = 0;
    const auto yearNumber = digits(text, at, 4);
    if (!yearNumber || !literal(text, at, '-')) {
        return std::nullopt;
    }
    const auto monthNumber = digits(text, at, 2);
    if (!monthNumber || !literal(text, at, '-')) {
        return std::nullopt;
    }
    const auto dayNumber = digits(text, at, 2);
    if (!dayNumber || !literal(text, at, 'T')) {
        return std::nullopt;
    }
    const auto hour = digits(text, at, 2);
    if (!hour || !literal(text, at, ':')) {
        return std::nullopt;
    }
    const auto minute = digits(text, at, 2);
    if (!minute || !literal(text, at, ':')) {
        return std::nullopt;
    }
    const auto second = digits(text, at, 2);
    if (!second) {
        return std::nullopt;
    }

    int millis = 0;
    if (literal(text, at, '.')) {
        std::size_t fractionDigits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && fractionDigits < 9) {
            if (fractionDigits < 3) {
                millis = millis * 10 + (text[at] - '0');
            }
            ++at;
            ++fractionDigits;
        }
        if (fractionDigits == 0) {
            return std::nullopt;
        }
        for (std::size_t i = fractionDigits; i < 3; ++i) {
            millis *= 10;
        }
    }
    if (!literal(text, at, 'Z') || at != text.size()) {
        return std::nullopt;
    }

    const year_month_day date{year(*yearNumber), month(static_cast<unsigned>(*monthNumber)),
                              day(static_cast<unsigned>(*dayNumber))};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) +
           milliseconds(millis);
}

}  // namespace transcriber
