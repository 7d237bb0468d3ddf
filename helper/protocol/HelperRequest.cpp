#include "helper/protocol/HelperRequest.h"

namespace halvex {
namespace {

std::string requiredText(const nlohmann::json& object, const char* key) {
    const auto member = object.find(key);
    if (member == object.end()) throw RequestDecodingError(std::string("The key '") + key + "' is missing.");
    if (!member->is_string()) throw RequestDecodingError(std::string("The key '") + key + "' must be a string.");
    return member->get<std::string>();
}

// The index just past the string token that opens at `start`, or npos when it is not closed.
std::size_t endOfString(std::string_view text, std::size_t start) {
    for (std::size_t position = start + 1; position < text.size(); ++position) {
        if (text[position] == '\\') {
            ++position;
        } else if (text[position] == '"') {
            return position + 1;
        }
    }
    return std::string_view::npos;
}

// The text of one string token (quotes included), escapes resolved; nothing when it is not valid.
std::optional<std::string> decodedString(std::string_view token) {
    const auto value = nlohmann::json::parse(token.begin(), token.end(), nullptr, false);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

}  // namespace

HelperRequest HelperRequest::decode(std::string_view line) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(line.begin(), line.end());
    } catch (const nlohmann::json::exception& error) {
        throw RequestDecodingError(std::string("The line is not valid JSON (") + error.what() + ").");
    }
    if (!json.is_object()) throw RequestDecodingError("The line is not a JSON object.");
    HelperRequest request;
    request.id = requiredText(json, "id");
    request.command = requiredText(json, "command");
    if (const auto payload = json.find("payload"); payload != json.end() && !payload->is_null()) {
        if (!payload->is_object()) throw RequestDecodingError("The key 'payload' must be an object or null.");
        try {
            for (const auto& [key, member] : payload->items()) request.payload.values.emplace(key, JSONValue::fromJSON(member));
        } catch (const std::invalid_argument& error) {
            throw RequestDecodingError(error.what());
        }
    }
    return request;
}

nlohmann::json toJSON(const HelperRequest& request) {
    nlohmann::json json{{"id", request.id}, {"command", request.command}};
    if (!request.payload.values.empty()) json["payload"] = JSONValue(request.payload.values).toJSON();
    return json;
}

std::optional<std::string> recoverRequestId(std::string_view line) {
    // A lexical pass instead of a parse: the line failed to decode, so the fault may be anywhere
    // (a number out of range, a bare word, a missing bracket, an unterminated string), and the id
    // is still worth finding before or after it. Only strings and brackets are tracked; members
    // count at the top level alone, and the last "id" member decides, as it does in the decoder.
    enum class Expecting { key, colon, value, comma };
    std::size_t position = line.find_first_not_of(" \t\r\n");
    if (position == std::string_view::npos || line[position] != '{') return std::nullopt;
    ++position;
    std::size_t depth = 1;
    Expecting expecting = Expecting::key;
    bool memberIsId = false;
    std::optional<std::string> id;
    while (position < line.size() && depth > 0) {
        const char character = line[position];
        if (character == '"') {
            const auto end = endOfString(line, position);
            // Nothing after an unterminated string can be told apart from its text.
            if (end == std::string_view::npos) break;
            if (depth == 1) {
                const auto token = line.substr(position, end - position);
                if (expecting == Expecting::key || expecting == Expecting::comma) {
                    // After a value, a string can only be the next key with its comma missing.
                    memberIsId = decodedString(token) == "id";
                    expecting = Expecting::colon;
                } else if (expecting == Expecting::value) {
                    if (memberIsId) id = decodedString(token);
                    expecting = Expecting::comma;
                }
            }
            position = end;
            continue;
        }
        const bool topLevel = depth == 1;
        if (character == '{' || character == '[') {
            ++depth;
        } else if (character == '}' || character == ']') {
            --depth;
        } else if (topLevel && character == ':') {
            if (expecting == Expecting::colon) expecting = Expecting::value;
            ++position;
            continue;
        } else if (topLevel && character == ',') {
            expecting = Expecting::key;
            memberIsId = false;
            ++position;
            continue;
        } else if (character == ' ' || character == '\t' || character == '\r' || character == '\n') {
            ++position;
            continue;
        }
        // Any other value (a number, a literal, an object, an array or a bare word) is not a text id.
        if (topLevel && expecting == Expecting::value) {
            if (memberIsId) id.reset();
            expecting = Expecting::comma;
        }
        ++position;
    }
    return id;
}

}  // namespace halvex
