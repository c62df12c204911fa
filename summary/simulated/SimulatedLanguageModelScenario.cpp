/*
 * Turns the parsed section of a scenario into calls of the model's setters. Wrong types and
 * unknown keys end in fault(), which throws, so the caller gets either a fully set up model or
 * none. Helpers check and convert the availability and failure entries; the simpler ones are
 * handled in the loop over the keys.
 */
#include "base/DescribedError.h"
#include "summary/simulated/SimulatedLanguageModel.h"

namespace transcriber {

namespace {

// Never returns, so the checks below need no else branch: the code after them sees only values
// that passed.
[[noreturn]] void fault(const std::string& what) {
    throw DescribedError("Szenariodatei, Abschnitt „languageModel“: " + what);
}

// A scripted availability answer: nothing for "available", else the reason.
std::optional<SummaryUnavailable> availabilityNamed(const nlohmann::json& name) {
    // Checked first because get() on another type would throw the JSON library's own exception
    // instead of a DescribedError.
    if (!name.is_string()) {
        fault("„availability“ muss ein Text oder eine Liste von Texten sein.");
    }
    const auto text = name.get<std::string>();
    if (text == "available") {
        return std::nullopt;
    }
    if (text == "deviceNotEligible") {
        return SummaryUnavailable::deviceNotEligible;
    }
    if (text == "appleIntelligenceNotEnabled") {
        return SummaryUnavailable::notEnabled;
    }
    if (text == "modelNotReady") {
        return SummaryUnavailable::modelNotReady;
    }
    // Unknown texts are not a fault here, unlike unknown keys: they stand for a reason without a
    // name of its own.
    return SummaryUnavailable::other;
}

// A single text becomes a list of one, which the model then repeats for every read.
std::vector<std::optional<SummaryUnavailable>> availabilityAnswers(const nlohmann::json& value) {
    std::vector<std::optional<SummaryUnavailable>> answers;
    if (value.is_array()) {
        // setAvailability() would take an empty list as "available", so it is refused before it
        // gets there.
        if (value.empty()) {
            fault("„availability“ darf keine leere Liste sein.");
        }
        for (const auto& entry : value) {
            answers.push_back(availabilityNamed(entry));
        }
    } else {
        answers.push_back(availabilityNamed(value));
    }
    return answers;
}

void applyFailure(SimulatedLanguageModel& model, const nlohmann::json& failure) {
    if (!failure.is_object()) {
        fault("„failure“ muss ein Objekt sein.");
    }
    for (const auto& [key, value] : failure.items()) {
        if (key != "request" && key != "description") {
            fault("unbekannter Schlüssel „" + key + "“ in „failure“.");
        }
    }
    const auto request = failure.find("request");
    // The order matters: the iterator is tested before it is used, and the type before the value
    // is read. Parsed from text, 2 passes, -1, 2.0 and "2" fail the type test, and 0 fails the
    // range test.
    if (request == failure.end() || !request->is_number_unsigned() ||
        request->get<std::size_t>() < 1) {
        fault("„failure.request“ muss eine ganze Zahl ab 1 sein.");
    }
    std::string description = "Das Sprachmodell konnte keine Antwort erzeugen.";
    if (const auto text = failure.find("description"); text != failure.end()) {
        if (!text->is_string()) {
            fault("„failure.description“ muss ein Text sein.");
        }
        description = text->get<std::string>();
    }
    model.failRequest(request->get<std::size_t>(), std::move(description));
}

}  // namespace

std::shared_ptr<SimulatedLanguageModel> SimulatedLanguageModel::fromScenario(
    const nlohmann::json& section) {
    auto model = std::make_shared<SimulatedLanguageModel>();
    if (section.is_null()) {
        return model;
    }
    if (!section.is_object()) {
        fault("der Abschnitt muss ein Objekt sein.");
    }
    // The order of the keys does not affect the result, as each setter changes fields of its own.
    for (const auto& [key, value] : section.items()) {
        if (key == "availability") {
            model->setAvailability(availabilityAnswers(value));
        } else if (key == "supportsLocale") {
            if (!value.is_boolean()) {
                fault("„supportsLocale“ muss true oder false sein.");
            }
            model->setSupportsLocale(value.get<bool>());
        } else if (key == "answers") {
            if (!value.is_array()) {
                fault("„answers“ muss eine Liste sein.");
            }
            std::vector<nlohmann::ordered_json> answers;
            // The entries are not checked here, so an answer that is no object surfaces only at
            // its request. An empty list leaves the model on its default answer.
            for (const auto& answer : value) {
                answers.emplace_back(answer);
            }
            model->setAnswers(std::move(answers));
        } else if (key == "failure") {
            applyFailure(*model, value);
        } else if (key == "recordRequestsTo") {
            if (!value.is_string() || value.get<std::string>().empty()) {
                fault("„recordRequestsTo“ muss ein Dateipfad sein.");
            }
            // Only stores the path; the file is first opened when a request is recorded.
            model->recordRequestsTo(value.get<std::string>());
        } else {
            fault("unbekannter Schlüssel „" + key + "“.");
        }
    }
    return model;
}

}  // namespace transcriber
