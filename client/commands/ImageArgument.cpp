/*
 * Checks a command-line image path in a fixed order: a folder, then a missing file, then an
 * unreadable one, each with its own exception. Only then does it decode the file, re-throwing any
 * decoder failure as a runtime_error that names the path.
 */
#include "client/commands/ImageArgument.h"

#include <filesystem>
#include <fstream>

#include "client/commands/CommandLine.h"
#include "core/imaging/ImageFile.h"
#include "core/support/PlatformError.h"

namespace halvex::client {

std::shared_ptr<PixelBuffer> readImageArgument(const std::string& path) {
    // The error_code overloads keep the filesystem checks from throwing; when a check fails,
    // is_directory and exists return false and the next test decides.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw UsageError(path + " is a folder; name an image file.");
    if (!std::filesystem::exists(path, error)) throw UsageError("There is no file " + path + ".");
    if (!std::ifstream(path, std::ios::binary)) throw std::runtime_error("Cannot read " + path + " (permission denied?).");
    try {
        return ImageFile::read(path);
    } catch (const PlatformError& failure) {
        throw std::runtime_error("Could not read " + path + " as an image (PNG, JPEG, ...): " + failure.description());
    } catch (const std::exception& failure) {
        throw std::runtime_error("Could not read " + path + " as an image (PNG, JPEG, ...): " + failure.what());
    }
}

}  // namespace halvex::client
