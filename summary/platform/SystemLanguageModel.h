#pragma once

#include <memory>
#include <optional>
#include <string>

#include "summary/platform/LanguageModelSession.h"

namespace transcriber {

// The platform's on-device language model.
class SystemLanguageModel {
  public:
    // Why the model cannot be used. `other` stands for any reason beyond the three told apart.
    enum class UnavailableReason {
        deviceNotEligible,
        appleIntelligenceNotEnabled,
        modelNotReady,
        other
    };

    // Available, or unavailable with a reason.
    class Availability {
      public:
        static Availability available() { return Availability(std::nullopt); }
        static Availability unavailable(UnavailableReason reason) { return Availability(reason); }

        bool isAvailable() const { return !reason_.has_value(); }
        // Set exactly when unavailable.
        const std::optional<UnavailableReason>& unavailableReason() const { return reason_; }

        friend bool operator==(const Availability&, const Availability&) = default;

      private:
        explicit Availability(std::optional<UnavailableReason> reason) : reason_(reason) {}
        std::optional<UnavailableReason> reason_;
    };

    virtual ~SystemLanguageModel() = default;

    // Asked afresh on every call; never fails.
    virtual Availability availability() const = 0;

    // Whether the model serves the language of a locale identifier such as "de_DE"; never fails.
    virtual bool supportsLocale(const std::string& localeIdentifier) const = 0;

    // A new session with these instructions and no tools. May throw a DescribedError.
    virtual std::unique_ptr<LanguageModelSession> makeSession(const std::string& instructions) = 0;
};

}  // namespace transcriber
