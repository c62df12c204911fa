#include "speech/simulated/SpeechScenario.h"

#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>

#include "speech/simulated/ScenarioError.h"

namespace transcriber {

namespace {

using nlohmann::json;

void requireObject(const json& value, const std::string& path,
                   std::initializer_list<std::string_view> keys) {
    if (!value.is_object()) {
        throw ScenarioError(path + " muss ein Objekt sein.");
    }
    for (const auto& [key, entry] : value.items()) {
        bool known = false;
        for (const auto allowed : keys) {
            known = known || key == allowed;
        }
        if (!known) {
            throw ScenarioError(path + "." + key + " ist unbekannt.");
        }
    }
}

double number(const json& value, const std::string& path) {
    if (!value.is_number() || !std::isfinite(value.get<double>())) {
        throw ScenarioError(path + " muss eine endliche Zahl sein.");
    }
    return value.get<double>();
}

std::string text(const json& value, const std::string& path) {
    if (!value.is_string()) {
        throw ScenarioError(path + " muss ein Text sein.");
    }
    return value.get<std::string>();
}

bool boolean(const json& value, const std::string& path) {
    if (!value.is_boolean()) {
        throw ScenarioError(path + " muss true oder false sein.");
    }
    return value.get<bool>();
}

const json& array(const json& value, const std::string& path) {
    if (!value.is_array()) {
        throw ScenarioError(path + " muss eine Liste sein.");
    }
    return value;
}

AssetStatus assetStatus(const json& value, const std::string& path) {
    const std::string name = text(value, path);
    if (name == "installed") {
        return AssetStatus::installed;
    }
    if (name == "supported") {
        return AssetStatus::supported;
    }
    if (name == "downloading") {
        return AssetStatus::downloading;
    }
    if (name == "unsupported") {
        return AssetStatus::unsupported;
    }
    throw ScenarioError(
        path + " muss \"installed\", \"supported\", \"downloading\" oder \"unsupported\" sein.");
}

SimulatedEngineScript engine(const json& value, const std::string& path, bool general) {
    if (general) {
        requireObject(value, path, {"available", "locales", "assets"});
    } else {
        requireObject(value, path, {"locales", "assets"});
    }
    SimulatedEngineScript script;
    if (value.contains("available")) {
        script.available = boolean(value["available"], path + ".available");
    }
    if (value.contains("locales")) {
        script.locales.clear();
        const json& locales = array(value["locales"], path + ".locales");
        for (std::size_t i = 0; i < locales.size(); ++i) {
            script.locales.push_back(
                text(locales[i], path + ".locales[" + std::to_string(i) + "]"));
        }
    }
    if (value.contains("assets")) {
        script.assets = assetStatus(value["assets"], path + ".assets");
    }
    return script;
}

SimulatedInstallationScript installationScript(const json& value, const std::string& path) {
    requireObject(value, path, {"requestError", "progress", "installError"});
    SimulatedInstallationScript script;
    if (value.contains("requestError")) {
        script.requestError = text(value["requestError"], path + ".requestError");
    }
    if (value.contains("installError")) {
        script.installError = text(value["installError"], path + ".installError");
    }
    if (value.contains("progress")) {
        const json& steps = array(value["progress"], path + ".progress");
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::string stepPath = path + ".progress[" + std::to_string(i) + "]";
            const double fraction = number(steps[i], stepPath);
            if (fraction < 0 || fraction > 1) {
                throw ScenarioError(stepPath + " muss zwischen 0 und 1 liegen.");
            }
            script.progress.push_back(fraction);
        }
    }
    return script;
}

std::optional<AudioFormat> audioFormat(const json& value, const std::string& path) {
    if (value.is_null()) {
        return std::nullopt;
    }
    requireObject(value, path, {"sampleRate", "sampleFormat"});
    AudioFormat format{16000, SampleFormat::float32};
    if (value.contains("sampleRate")) {
        format.sampleRate = number(value["sampleRate"], path + ".sampleRate");
    }
    if (value.contains("sampleFormat")) {
        const std::string name = text(value["sampleFormat"], path + ".sampleFormat");
        if (name == "float32") {
            format.sampleFormat = SampleFormat::float32;
        } else if (name == "int16") {
            format.sampleFormat = SampleFormat::int16;
        } else {
            throw ScenarioError(path + ".sampleFormat muss \"float32\" oder \"int16\" sein.");
        }
    }
    return format;
}

SimulatedResultStep resultStep(const json& value, const std::string& path) {
    requireObject(value, path, {"text", "start", "end", "finalizedUpTo", "afterAudio", "error"});
    SimulatedResultStep step;
    if (value.contains("afterAudio")) {
        step.afterAudio = number(value["afterAudio"], path + ".afterAudio");
    }
    if (value.contains("error")) {
        for (const char* key : {"text", "start", "end", "finalizedUpTo"}) {
            if (value.contains(key)) {
                throw ScenarioError(path + " hat \"error\" und \"" + key +
                                    "\"; ein Schritt ist entweder ein Ergebnis oder ein Fehler.");
            }
        }
        step.event = text(value["error"], path + ".error");
        return step;
    }
    for (const char* key : {"text", "start", "end"}) {
        if (!value.contains(key)) {
            throw ScenarioError(path + "." + key + " fehlt.");
        }
    }
    SpeechResult result{
        text(value["text"], path + ".text"),
        {number(value["start"], path + ".start"), number(value["end"], path + ".end")},
        0};
    result.resultsFinalizationTime = value.contains("finalizedUpTo")
                                         ? number(value["finalizedUpTo"], path + ".finalizedUpTo")
                                         : result.range.end;
    step.event = std::move(result);
    return step;
}

SimulatedSideScript side(const json& value, const std::string& path) {
    requireObject(value, path, {"audioFormat", "startError", "finalizeError", "pace", "results"});
    SimulatedSideScript script;
    if (value.contains("pace")) {
        script.pace = number(value["pace"], path + ".pace");
        if (script.pace < 0) {
            throw ScenarioError(path + ".pace darf nicht negativ sein.");
        }
    }
    if (value.contains("audioFormat")) {
        script.audioFormat = audioFormat(value["audioFormat"], path + ".audioFormat");
    }
    if (value.contains("startError")) {
        script.startError = text(value["startError"], path + ".startError");
    }
    if (value.contains("finalizeError")) {
        script.finalizeError = text(value["finalizeError"], path + ".finalizeError");
    }
    if (value.contains("results")) {
        const json& steps = array(value["results"], path + ".results");
        for (std::size_t i = 0; i < steps.size(); ++i) {
            script.results.push_back(
                resultStep(steps[i], path + ".results[" + std::to_string(i) + "]"));
        }
    }
    return script;
}

}  // namespace

SpeechScenario SpeechScenario::fromJson(const json& speechSection) {
    const std::string path = "speech";
    if (speechSection.is_null()) {
        return SpeechScenario{};
    }
    requireObject(speechSection, path,
                  {"speechTranscriber", "dictationTranscriber", "installation", "local", "remote"});
    SpeechScenario scenario;
    if (speechSection.contains("speechTranscriber")) {
        scenario.speechTranscriber =
            engine(speechSection["speechTranscriber"], path + ".speechTranscriber", true);
    }
    if (speechSection.contains("dictationTranscriber")) {
        scenario.dictationTranscriber =
            engine(speechSection["dictationTranscriber"], path + ".dictationTranscriber", false);
    }
    if (speechSection.contains("installation")) {
        scenario.installation =
            installationScript(speechSection["installation"], path + ".installation");
    }
    if (speechSection.contains("local")) {
        scenario.sides[0] = side(speechSection["local"], path + ".local");
    }
    if (speechSection.contains("remote")) {
        scenario.sides[1] = side(speechSection["remote"], path + ".remote");
    }
    return scenario;
}

}  // namespace transcriber
