/*
 * Builds PlatformError values: the constructor stores domain, code and description, and each
 * with-method sets or appends one detail and returns the same object, so calls chain on one error.
 * posix produces the context, a colon and the system's text for the number.
 */
#include "core/support/PlatformError.h"

#include <cstring>

namespace halvex {

PlatformError::PlatformError(std::string domain, std::int64_t code, std::string description)
    : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

// A second call replaces the earlier reason.
PlatformError& PlatformError::withReason(std::string reason) {
    reason_ = std::move(reason);
    return *this;
}

PlatformError& PlatformError::withRecovery(std::string recovery) {
    recovery_ = std::move(recovery);
    return *this;
}

// Fields keep insertion order; a repeated key is kept twice.
PlatformError& PlatformError::withField(std::string key, std::string value) {
    fields_.emplace_back(std::move(key), std::move(value));
    return *this;
}

PlatformError& PlatformError::withUnderlying(std::exception_ptr underlying) {
    underlying_ = std::move(underlying);
    return *this;
}

PlatformError PlatformError::posix(int errorNumber, const std::string& context) {
    PlatformError error(posixDomain, errorNumber, context + ": " + std::strerror(errorNumber));
    return error;
}

}  // namespace halvex
