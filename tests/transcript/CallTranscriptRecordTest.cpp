#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "transcript/CallTranscriptRecordJson.h"
#include "transcript/DecodingError.h"
#include "transcript/EncodingError.h"
#include "transcript/TranscriptNotice.h"

namespace transcriber {
namespace {

using namespace std::chrono;

RecordTime at(sys_days day, milliseconds sinceMidnight) { return day + sinceMidnight; }

CallTranscriptRecord minimalRecord() {
    return {.id = "r-1",
            .callId = "c-1",
            .remoteNumber = "+49 30 1234567",
            .direction = "eingehend",
            .startedAt = at(2026y / December / 16, 13h + 58min + 3s + 123ms),
            .locale = "de_DE",
            .notice = std::string(TranscriptNotice::text)};
}

CallTranscriptRecord fullRecord() {
    CallTranscriptRecord record = minimalRecord();
    record.endedAt = at(2026y / December / 16, 14h + 2min + 59s + 7ms);
    record.engine = "speech";
    record.segments = {{TranscriptSpeaker::remote, 0.5, 2.25, "Grüß Gott, Meier hier."},
                       {TranscriptSpeaker::local, 2.5, 4, "Guten Tag!"}};
    record.summary = TranscriptSummary{
        "Rückruf zur Rechnung.", {"Gutschrift."}, {}, true, "Sie rufen morgen zurück."};
    record.summaryStatus = SummaryStatus::done;
    record.summaryError = "kein Fehler";
    record.owner = "anna";
    return record;
}

std::vector<std::string> keysOf(const std::string& encoded) {
    const auto json = nlohmann::ordered_json::parse(encoded);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(CallTranscriptRecordJson, MinimalRecordWritesExactlyTheEightRequiredKeys) {
    const std::string encoded = encodeRecord(minimalRecord());
    EXPECT_EQ(encoded.substr(0, encoded.find(R"(,"notice")")),
              R"({"id":"r-1","callId":"c-1","remoteNumber":"+49 30 1234567",)"
              R"("direction":"eingehend","startedAt":"2026-12-16T13:58:03.123Z",)"
              R"("locale":"de_DE","segments":[])");
    EXPECT_EQ(keysOf(encoded),
              (std::vector<std::string>{"id", "callId", "remoteNumber", "direction", "startedAt",
                                        "locale", "segments", "notice"}));
    EXPECT_EQ(decodeRecord(encoded), minimalRecord());
}

TEST(CallTranscriptRecordJson, FullRecordWritesAllKeysInFieldOrderAndReadsBackEqual) {
    const std::string encoded = encodeRecord(fullRecord());
    EXPECT_EQ(keysOf(encoded),
              (std::vector<std::string>{"id", "callId", "remoteNumber", "direction", "startedAt",
                                        "endedAt", "locale", "engine", "segments", "summary",
                                        "summaryStatus", "summaryError", "notice", "owner"}));
    EXPECT_EQ(decodeRecord(encoded), fullRecord());
}

TEST(CallTranscriptRecordJson, DoneSummaryWithoutErrorLeavesOutOnlyTheError) {
    CallTranscriptRecord record = fullRecord();
    record.summaryError.reset();
    const auto keys = keysOf(encodeRecord(record));
    EXPECT_NE(std::find(keys.begin(), keys.end(), "summary"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "summaryStatus"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "summaryError"), keys.end());
}

// The minimal record's JSON with one key replaced (or removed when value is empty).
std::string minimalWith(const std::string& key, const std::string& value) {
    auto json = nlohmann::ordered_json::parse(encodeRecord(minimalRecord()));
    if (value.empty()) {
        json.erase(key);
    } else {
        json[key] = nlohmann::ordered_json::parse(value);
    }
    return json.dump();
}

TEST(CallTranscriptRecordJson, OptionalKeysMayBeMissingOrNullAndOtherKeysAreIgnored) {
    for (const std::string key :
         {"endedAt", "engine", "summary", "summaryStatus", "summaryError", "owner"}) {
        EXPECT_EQ(decodeRecord(minimalWith(key, "null")), minimalRecord()) << key;
    }
    EXPECT_EQ(decodeRecord(minimalWith("unbekannt", R"({"x":[1,2]})")), minimalRecord());
}

TEST(CallTranscriptRecordJson, RejectsMissingRequiredKeysAndMalformedValues) {
    struct Case {
        std::string key;
        std::string value;  // empty: the key is removed
        std::string reason;
    };
    std::vector<Case> cases;
    for (const std::string key : {"id", "callId", "remoteNumber", "direction", "startedAt",
                                  "locale", "segments", "notice"}) {
        cases.push_back({key, "", "\"" + key + "\" fehlt"});
        cases.push_back({key, "null", ""});
    }
    const std::string badTime = "\" ist kein Zeitpunkt der Form JJJJ-MM-TTThh:mm:ss.sssZ";
    cases.insert(
        cases.end(),
        {
            {"summaryStatus", R"("fertig")", "\"summaryStatus\" hat einen unbekannten Wert"},
            {"summaryStatus", R"("Done")", "\"summaryStatus\" hat einen unbekannten Wert"},
            {"summary", R"({"concern":"a","agreements":[],"todos":[],"callbackNeeded":false})",
             "\"summary.callbackNote\" fehlt"},
            {"summary", R"("kurz")", "\"summary\" ist kein Objekt"},
            {"engine", "1", "\"engine\" ist kein Text"},
            {"owner", "false", "\"owner\" ist kein Text"},
            {"segments", R"({"speaker":"local"})", "\"segments\" ist keine Liste"},
            {"segments",
             R"([{"speaker":"local","start":0,"end":1,"text":"a"},{"speaker":"Local","start":0,"end":1,"text":"a"}])",
             "\"segments[1].speaker\" hat einen unbekannten Wert"},
            {"startedAt", "1781618283", "\"startedAt\" ist kein Text"},
            {"startedAt", R"("2026-02-30T10:00:00.000Z")", "\"startedAt" + badTime},
            {"endedAt", R"("2026-12-16 13:58:03Z")", "\"endedAt" + badTime},
            {"endedAt", R"("2026-12-16T13:58:03+01:00")", "\"endedAt" + badTime},
        });
    for (const Case& c : cases) {
        const std::string input = minimalWith(c.key, c.value);
        try {
            (void)decodeRecord(input);
            ADD_FAILURE() << "accepted " << input;
        } catch (const DecodingError& error) {
            if (!c.reason.empty()) {
                EXPECT_EQ(std::string(error.what()),
                          "Der Datensatz konnte nicht gelesen werden: " + c.reason + ".");
            }
        }
    }
}

TEST(CallTranscriptRecordJson, RejectsDocumentsThatAreNotJsonObjects) {
    const std::string valid = encodeRecord(minimalRecord());
    for (const std::string& input :
         {std::string(), std::string("[]"), std::string("null"), valid.substr(0, valid.size() - 1),
          valid + "x", std::string(R"({"segments":[{"start":1e999}]})"),
          std::string(R"({"id":"a)") + "\xFF" + R"("})"}) {
        EXPECT_THROW((void)decodeRecord(input), DecodingError) << input;
    }
}

TEST(CallTranscriptRecordJson, WritesIllFormedUtf8AsReplacementCharacters) {
    CallTranscriptRecord record = minimalRecord();
    record.owner = "an\xFFna";
    const CallTranscriptRecord read = decodeRecord(encodeRecord(record));
    EXPECT_EQ(read.owner, "an\xEF\xBF\xBDna");
}

TEST(RecordTime, FormatsUtcWithMillisecondsAndParsesItBack) {
    const std::vector<std::pair<RecordTime, std::string>> cases = {
        {RecordTime{}, "1970-01-01T00:00:00.000Z"},
        {RecordTime{-1ms}, "1969-12-31T23:59:59.999Z"},
        {at(2024y / February / 29, 23h + 59min + 59s + 5ms), "2024-02-29T23:59:59.005Z"},
        {at(0y / January / 1, 0ms), "0000-01-01T00:00:00.000Z"},
        {at(9999y / December / 31, 1ms), "9999-12-31T00:00:00.001Z"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(formatRecordTime(time), text);
        EXPECT_EQ(parseRecordTime(text), time) << text;
    }
    EXPECT_THROW((void)formatRecordTime(at(10000y / January / 1, 0ms)), EncodingError);
    EXPECT_THROW((void)formatRecordTime(at(-1y / December / 31, 23h + 59min + 59s + 999ms)),
                 EncodingError);
    EXPECT_THROW((void)formatRecordTime(RecordTime::min()), EncodingError);
    EXPECT_THROW((void)formatRecordTime(RecordTime::max()), EncodingError);
}

TEST(RecordTime, ParsesOtherFractionLengthsAndRejectsMalformedTexts) {
    const RecordTime base = at(2026y / December / 16, 13h + 58min + 3s);
    EXPECT_EQ(parseRecordTime("2026-12-16T13:58:03Z"), base);
    EXPECT_EQ(parseRecordTime("2026-12-16T13:58:03.5Z"), base + 500ms);
    EXPECT_EQ(parseRecordTime("2026-12-16T13:58:03.123999999Z"), base + 123ms);
    for (const char* text :
         {"", "2026-12-16", "2026-12-16T13:58:03", "2026-12-16T13:58:03.Z",
          "2026-12-16T13:58:03.1234567890Z", "2026-12-16t13:58:03Z", "2026-12-16T13:58:03z",
          "2026-12-16T13:58:03.000Z ", "2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
          "2026-00-01T00:00:00Z", "2026-12-00T00:00:00Z", "2026-12-16T24:00:00Z",
          "2026-12-16T23:60:00Z", "2026-12-16T23:59:60Z", "+2026-12-16T13:58:03Z",
          "2026-1-16T13:58:03Z", "２０２６-12-16T13:58:03Z"}) {
        EXPECT_EQ(parseRecordTime(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace transcriber
