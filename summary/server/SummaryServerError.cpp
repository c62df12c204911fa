/*
 * Builds the failures of the summary server, one factory for each kind, with the wording fixed
 * here so that no detail of the server or its answer enters the message. The factories return the
 * error by value and leave the throw to the caller. All kinds share one type, so a catch clause
 * cannot tell them apart; only the description differs.
 */
#include "summary/server/SummaryServerError.h"

namespace transcriber {

SummaryServerError SummaryServerError::unreachable() {
    return SummaryServerError("Der Server für Zusammenfassungen ist nicht erreichbar.");
}

SummaryServerError SummaryServerError::timedOut() {
    return SummaryServerError(
        "Der Server für Zusammenfassungen hat nicht rechtzeitig geantwortet.");
}

SummaryServerError SummaryServerError::certificateRejected() {
    return SummaryServerError(
        "Das Zertifikat des Servers für Zusammenfassungen ist nicht vertrauenswürdig.");
}

SummaryServerError SummaryServerError::errorStatus() {
    return SummaryServerError(
        "Der Server für Zusammenfassungen hat die Anfrage mit einem Fehler beantwortet.");
}

SummaryServerError SummaryServerError::invalidAnswer() {
    return SummaryServerError(
        "Der Server für Zusammenfassungen hat keine gültige Antwort geschickt.");
}

SummaryServerError SummaryServerError::outsideSchema() {
    return SummaryServerError(
        "Die Antwort des Servers für Zusammenfassungen hat nicht das verlangte Format.");
}

SummaryServerError SummaryServerError::answerCutOff() {
    return SummaryServerError(
        "Die Antwort des Servers für Zusammenfassungen wurde vor ihrem Ende abgeschnitten.");
}

}  // namespace transcriber
