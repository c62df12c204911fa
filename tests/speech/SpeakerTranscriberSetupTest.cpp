#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "speech/SpeakerTranscriber.h"
#include "speech/TranscriptError.h"
#include "tests/speech/SpeechTestSupport.h"

namespace transcriber {
namespace {

using testing::platformFrom;
using Availability = SpeakerTranscriber::Availability;
using Resolution = SpeakerTranscriber::Resolution;

struct ResolveCase {
    const char* name;
    const char* scenario;
    std::optional<Resolution> expected;
    std::vector<std::string> calls;
};

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, PrefersTheGeneralRecogniserAndFallsBackToDictation) {
    const auto& param = GetParam();
    auto platform = platformFrom(param.scenario);
    EXPECT_EQ(SpeakerTranscriber::resolve(*platform), param.expected);
    EXPECT_EQ(platform->calls(), param.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveTest,
    ::testing::Values(
        ResolveCase{"GeneralRecogniser",
                    R"({"speechTranscriber": {"locales": ["de-DE"]}})",
                    Resolution{Recogniser::general, Locale{"de-DE"}},
                    {"runsHere(general)", "supportedLocale(general, de_DE)"}},
        // An unavailable general recogniser is not even asked for a locale.
        ResolveCase{
            "GeneralUnavailable",
            R"({"speechTranscriber": {"available": false}, "dictationTranscriber": {"locales": ["de_AT"]}})",
            Resolution{Recogniser::dictation, Locale{"de_AT"}},
            {"runsHere(general)", "runsHere(dictation)", "supportedLocale(dictation, de_DE)"}},
        ResolveCase{"GeneralWithoutGerman",
                    R"({"speechTranscriber": {"locales": ["en_US"]}})",
                    Resolution{Recogniser::dictation, Locale{"de_DE"}},
                    {"runsHere(general)", "supportedLocale(general, de_DE)", "runsHere(dictation)",
                     "supportedLocale(dictation, de_DE)"}},
        ResolveCase{
            "Neither",
            R"({"speechTranscriber": {"locales": []}, "dictationTranscriber": {"locales": ["fr_FR"]}})",
            std::nullopt,
            {"runsHere(general)", "supportedLocale(general, de_DE)", "runsHere(dictation)",
             "supportedLocale(dictation, de_DE)"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ResolveTest, AsksThePlatformEveryTime) {
    auto platform = platformFrom("{}");
    SpeakerTranscriber::resolve(*platform);
    SpeakerTranscriber::resolve(*platform);
    EXPECT_EQ(platform->calls().size(), 4U);
}

struct AvailabilityCase {
    const char* scenario;
    Availability expected;
};

class AvailabilityTest : public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(AvailabilityTest, MapsTheAssetStateOfTheResolvedEngine) {
    auto platform = platformFrom(GetParam().scenario);
    EXPECT_EQ(SpeakerTranscriber::availability(*platform), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AvailabilityTest,
    ::testing::Values(
        AvailabilityCase{R"({"speechTranscriber": {"assets": "installed"}})",
                         Availability::available},
        AvailabilityCase{R"({"speechTranscriber": {"assets": "supported"}})",
                         Availability::needsDownload},
        AvailabilityCase{R"({"speechTranscriber": {"assets": "downloading"}})",
                         Availability::needsDownload},
        AvailabilityCase{R"({"speechTranscriber": {"assets": "unsupported"}})",
                         Availability::unsupported},
        // The dictation fallback is asked about its own assets.
        AvailabilityCase{R"({"speechTranscriber": {"available": false, "assets": "installed"},
                             "dictationTranscriber": {"assets": "supported"}})",
                         Availability::needsDownload},
        AvailabilityCase{
            R"({"speechTranscriber": {"locales": []}, "dictationTranscriber": {"locales": []}})",
            Availability::unsupported}));

TEST(InstallAssetsTest, InstallsWhatTheChosenRecogniserMisses) {
    struct Case {
        const char* scenario;
        std::string installed;
    };
    const Case cases[] = {
        {R"({"speechTranscriber": {"assets": "supported"}})", "installAssets(general)"},
        {R"({"speechTranscriber": {"assets": "downloading"}})", "installAssets(general)"},
        {R"({"speechTranscriber": {"available": false},
             "dictationTranscriber": {"assets": "supported"}})",
         "installAssets(dictation)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto platform = platformFrom(c.scenario);
        SpeakerTranscriber::installAssets(*platform);
        EXPECT_EQ(platform->calls().back(), c.installed);
        EXPECT_EQ(SpeakerTranscriber::availability(*platform), Availability::available);
    }
}

TEST(InstallAssetsTest, NothingMissingSucceedsAtOnce) {
    auto platform = platformFrom(R"({"installation": {"installError": "kaputt"}})");
    SpeakerTranscriber::installAssets(*platform);
    EXPECT_EQ(SpeakerTranscriber::availability(*platform), Availability::available);
}

TEST(InstallAssetsTest, FailuresReachTheCallerUnchanged) {
    struct Case {
        const char* scenario;
        std::string description;
    };
    const Case cases[] = {
        {R"({"speechTranscriber": {"locales": []}, "dictationTranscriber": {"locales": []}})",
         "Die Spracherkennung unterstützt Deutsch auf diesem Gerät nicht."},
        {R"({"speechTranscriber": {"assets": "supported"}, "installation": {"requestError": "Anfrage abgelehnt."}})",
         "Anfrage abgelehnt."},
        {R"({"speechTranscriber": {"assets": "supported"},
             "installation": {"progress": [0.5], "installError": "Download abgebrochen."}})",
         "Download abgebrochen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto platform = platformFrom(c.scenario);
        try {
            SpeakerTranscriber::installAssets(*platform);
            ADD_FAILURE() << "no error";
        } catch (const DescribedError& error) {
            EXPECT_EQ(error.what(), c.description);
        }
        EXPECT_NE(SpeakerTranscriber::availability(*platform), Availability::available);
    }
}

TEST(InstallAssetsTest, UnsupportedLocaleIsTheTranscriptError) {
    auto platform = platformFrom(
        R"({"speechTranscriber": {"locales": []}, "dictationTranscriber": {"locales": []}})");
    try {
        SpeakerTranscriber::installAssets(*platform);
        ADD_FAILURE() << "no error";
    } catch (const TranscriptError& error) {
        EXPECT_EQ(error, TranscriptError(TranscriptError::unsupportedLocale));
    }
}

TEST(TranscriptErrorTest, CarriesItsGermanDescription) {
    const std::pair<TranscriptError::Value, std::string> cases[] = {
        {TranscriptError::unsupportedLocale,
         "Die Spracherkennung unterstützt Deutsch auf diesem Gerät nicht."},
        {TranscriptError::noAudioFormat, "Die Spracherkennung konnte nicht gestartet werden."},
        {TranscriptError::notRunning, "Für dieses Gespräch läuft keine Mitschrift."},
        {TranscriptError::alreadyRunning, "Die Mitschrift läuft bereits."},
        {TranscriptError::audioDeviceInactive,
         "Die Mitschrift ist nach dem nächsten Start der App verfügbar."},
    };
    for (const auto& [value, description] : cases) {
        const TranscriptError error(value);
        EXPECT_EQ(error.what(), description);
        EXPECT_EQ(error.value(), value);
    }
    EXPECT_FALSE(TranscriptError(TranscriptError::notRunning) ==
                 TranscriptError(TranscriptError::alreadyRunning));
}

TEST(SpeakerTranscriberTest, OpensOneStreamOfTheRecogniserAskedFor) {
    auto platform = platformFrom(R"({"speechTranscriber": {"available": false}})");
    SpeakerTranscriber transcriber(*platform, TranscriptSpeaker::remote, Locale{"de_AT"},
                                   Recogniser::dictation);
    EXPECT_EQ(platform->calls(), std::vector<std::string>{"openStream(dictation, de_AT)"});
    EXPECT_EQ(SpeakerTranscriber::defaultLocale(), Locale{"de_DE"});
}

}  // namespace
}  // namespace transcriber
