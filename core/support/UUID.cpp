/*
 * Creates a random UUID with libuuid and returns it as upper-case text.
 */
#include "core/support/UUID.h"

#include <uuid/uuid.h>

namespace halvex {

std::string halvexRandomUUID() {
    uuid_t identifier;
    uuid_generate_random(identifier);
    char text[37];
    uuid_unparse_upper(identifier, text);
    return text;
}

}  // namespace halvex
