/*
 * Parses a subcommand's arguments against its OptionSpec list in one pass. It handles long options
 * whose value follows '=' or comes as the next argument, flags that take no value, and the short
 * forms -o and -y, which stand for the output and overwrite options. Everything else is taken as a
 * positional. Errors throw UsageError with a message meant for the user. The accessors read the
 * parsed maps afterwards, and describe renders the same option list as aligned help.
 */
#include "client/commands/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace halvex::client {

CommandLine::CommandLine(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& options,
                         std::size_t minimumPositionals, std::size_t maximumPositionals) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Help may appear anywhere and parsing carries on. Unknown options still throw, but the
        // positional counts are skipped (see the early return after the loop).
        if (argument == "--help" || argument == "-h") {
            help_ = true;
            continue;
        }
        // The size check sends a bare "--" to the positionals, as it does any other single-dash
        // argument apart from -h, -o and -y.
        if (argument.size() > 2 && argument.rfind("--", 0) == 0) {
            std::string name = argument.substr(2);
            std::optional<std::string> inlineValue;
            // "--platform=auto" splits into the name "platform" and the value "auto". Only the
            // first '=' splits, so "--a=b=c" gives the value "b=c".
            if (const auto equals = name.find('='); equals != std::string::npos) {
                inlineValue = name.substr(equals + 1);
                name = name.substr(0, equals);
            }
            const auto spec = std::find_if(options.begin(), options.end(), [&](const OptionSpec& o) { return o.name == name; });
            if (spec == options.end()) throw UsageError("Unknown option --" + name + ".");
            if (!spec->takesValue) {
                if (inlineValue) throw UsageError("--" + name + " takes no value.");
                // A repeated flag is stored once; a repeated valued option keeps its last value.
                flags_.insert(name);
                continue;
            }
            if (inlineValue) {
                values_[name] = *inlineValue;
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken as the value even when it starts with "--".
                values_[name] = arguments[++i];
            } else {
                throw UsageError("--" + name + " needs a value (" + spec->valueName + ").");
            }
            continue;
        }
        if (argument == "-o") {
            // -o is accepted only by commands that declare an "output" option, and its message
            // names that option's value placeholder.
            const auto spec = std::find_if(options.begin(), options.end(), [](const OptionSpec& o) { return o.name == "output"; });
            if (spec == options.end()) throw UsageError("Unknown option -o.");
            if (i + 1 >= arguments.size()) throw UsageError("-o needs a value (" + spec->valueName + ").");
            values_["output"] = arguments[++i];
            continue;
        }
        if (argument == "-y") {
            // As with ffmpeg: the one short flag, for "overwrite the output".
            const auto spec = std::find_if(options.begin(), options.end(), [](const OptionSpec& o) { return o.name == "overwrite"; });
            if (spec == options.end()) throw UsageError("Unknown option -y.");
            flags_.insert("overwrite");
            continue;
        }
        positionals_.push_back(argument);
    }
    if (help_) return;
    // The counts are checked after the loop, so a surplus is reported by its last positional.
    if (positionals_.size() < minimumPositionals) throw UsageError("Missing arguments.");
    if (positionals_.size() > maximumPositionals) throw UsageError("Unexpected argument '" + positionals_.back() + "'.");
}

std::optional<std::string> CommandLine::value(const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::string CommandLine::value(const std::string& name, const std::string& fallback) const {
    return value(name).value_or(fallback);
}

double CommandLine::number(const std::string& name, double fallback) const {
    const auto text = value(name);
    if (!text) return fallback;
    char* end = nullptr;
    // Empty text, trailing characters such as in "3s", and inf or nan are rejected, while "1e3"
    // parses as 1000.
    const double parsed = std::strtod(text->c_str(), &end);
    if (text->empty() || *end != '\0' || !std::isfinite(parsed)) {
        throw UsageError("--" + name + " must be a number, not '" + *text + "'.");
    }
    return parsed;
}

std::string CommandLine::describe(const std::vector<OptionSpec>& options) {
    std::string text;
    for (const auto& option : options) {
        std::string left = "  --" + option.name + (option.takesValue ? " " + option.valueName : "");
        // For output and overwrite, the left column is replaced so the help shows their short
        // forms as well.
        if (option.name == "output") left = "  -o, --output " + option.valueName;
        if (option.name == "overwrite") left = "  -y, --overwrite";
        // The left column is padded to 28 characters; a longer one gets two spaces instead, so the
        // help text never runs into it.
        if (left.size() < 28) left.resize(28, ' ');
        else left += "  ";
        text += left + option.help + "\n";
    }
    return text;
}

}  // namespace halvex::client
