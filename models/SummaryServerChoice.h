#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace transcriber {

// The summary server the operator chose, as stored: its base address, the interface it speaks
// and, for OpenAI-compatible servers, the model name.
struct SummaryServerAddress {
    std::string url;      // http:// or https://, no user name or password in it
    bool openAi = false;  // false: llama.cpp's llama-server
    std::string model;    // may be empty

    friend bool operator==(const SummaryServerAddress&, const SummaryServerAddress&) = default;
};

// The operator's choice of a summary server instead of the model on this machine, kept in
// <directory>/summary-server (lines "url=…", "api=llama-server|openai", "model=…"), and the
// server's API key in <directory>/summary-server-key (one line, written by the operator). Both
// files are handled as the model choice is (StoreFile.h): regular files only, never through a
// link, in a folder private to the user, replaced atomically. The companion command writes the
// choice; the tool reads it in its own process.
class SummaryServerChoice {
  public:
    explicit SummaryServerChoice(std::filesystem::path directory)
        : directory_(std::move(directory)) {}

    // The stored server, or nothing (no choice, or one that is unreadable, unsafe or malformed).
    // Never throws and never waits.
    std::optional<SummaryServerAddress> stored() const;

    // The stored API key, or nothing. Never throws.
    std::optional<std::string> apiKey() const;

    // Stores the server; nothing on success, else the German reason why not (an address that
    // addressProblem rejects, a folder others may write, a failed write).
    std::optional<std::string> choose(const SummaryServerAddress& address) const;

    // Goes back to the model on this machine; the German reason when that failed.
    std::optional<std::string> forget() const;

    // Nothing when the address may be stored, else the German reason: only http and https, no
    // spaces or control characters, no user name or password (the key belongs in its file).
    static std::optional<std::string> addressProblem(const std::string& url);

    std::filesystem::path choiceFile() const { return directory_ / "summary-server"; }
    std::filesystem::path keyFile() const { return directory_ / "summary-server-key"; }

  private:
    std::filesystem::path directory_;
};

}  // namespace transcriber
