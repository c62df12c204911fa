#pragma once

#include <string>

namespace transcriber {

// A locale named by its identifier, e.g. "de_DE". The platform decides which identifiers it
// supports and how it spells them.
struct Locale {
    std::string identifier;

    friend bool operator==(const Locale&, const Locale&) = default;
};

}  // namespace transcriber
