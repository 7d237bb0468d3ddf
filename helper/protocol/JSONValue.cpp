/*
 * Converts a parsed nlohmann::json tree into JSONValue and back, refusing input whose arrays and
 * objects nest too deeply. converted dispatches on the JSON type and hands containers to
 * convertedContainer. That function checks the depth before descending and calls converted with
 * depth + 1 for every member, so the two functions alternate once per nesting level.
 */
#include "helper/protocol/JSONValue.h"

#include <stdexcept>

namespace halvex {
namespace {

constexpr const char* tooDeepMessage = "Arrays and objects nest deeper than 64 levels.";
static_assert(JSONValue::maximumNestingDepth == 64, "the message names the limit");

JSONValue converted(const nlohmann::json& json, int depth);

JSONValue convertedContainer(const nlohmann::json& json, int depth) {
    // fromJSON starts at depth 1, so a top-level array is level 1. The 64th nested container
    // passes, and the 65th throws before any of its members are read.
    if (depth > JSONValue::maximumNestingDepth) throw std::invalid_argument(tooDeepMessage);
    if (json.is_object()) {
        JSONValue::Object object;
        for (const auto& [key, member] : json.items()) object.emplace(key, converted(member, depth + 1));
        return JSONValue(std::move(object));
    }
    JSONValue::Array array;
    array.reserve(json.size());
    for (const auto& element : json) array.push_back(converted(element, depth + 1));
    return JSONValue(std::move(array));
}

JSONValue converted(const nlohmann::json& json, int depth) {
    switch (json.type()) {
    case nlohmann::json::value_t::null:
        return JSONValue(nullptr);
    case nlohmann::json::value_t::boolean:
        return JSONValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        // Signed, unsigned and floating numbers all become double, so an integer beyond 2^53 is
        // stored only approximately.
        return JSONValue(json.get<double>());
    case nlohmann::json::value_t::string:
        return JSONValue(json.get<std::string>());
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array:
        return convertedContainer(json, depth);
    default:
        // Reached only for kinds no case names, such as nlohmann's binary or discarded values.
        throw std::invalid_argument("Unsupported JSON value.");
    }
}

}  // namespace

JSONValue JSONValue::fromJSON(const nlohmann::json& json) { return converted(json, 1); }

nlohmann::json JSONValue::toJSON() const {
    return std::visit(
        [](const auto& value) -> nlohmann::json {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Object>) {
                auto object = nlohmann::json::object();
                // JSONValue::Object is a std::map, so members are written back in key order,
                // whatever order they arrived in.
                for (const auto& [key, member] : value) object[key] = member.toJSON();
                return object;
            } else if constexpr (std::is_same_v<T, Array>) {
                auto array = nlohmann::json::array();
                for (const auto& element : value) array.push_back(element.toJSON());
                return array;
            } else {
                return nlohmann::json(value);
            }
        },
        storage);
}

}  // namespace halvex
