#pragma once

#include <optional>
#include <string>

namespace halvex::client {

// A helper's refusal as halvexctl shows it to a person. The protocol keeps its own texts (a desktop
// application reads them); on a terminal they are worded in the command line's terms: a payload
// field becomes the flag that set it, a missing display says which one and what to set, a source
// the helper cannot find is said not to exist.
struct PeopleMessage {
    std::string text;
    bool usageError = false;  // the command line asked for something impossible (exit status 2)

    bool operator==(const PeopleMessage&) const = default;
};

// `display` is the DISPLAY the client (and so the helper) runs with, when set.
PeopleMessage wordedForPeople(const std::string& helperText, const std::optional<std::string>& display);

}  // namespace halvex::client
