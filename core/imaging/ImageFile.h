#pragma once

#include <memory>
#include <string>

#include "core/media/PixelBuffer.h"

namespace halvex {

// Image files decoded into pixels (Leptonica: PNG, JPEG, TIFF, BMP, PNM, ...).
namespace ImageFile {

// The platform error domain of decoding failures.
inline constexpr const char* errorDomain = "Leptonica";

// The file at `path` as an RGBA pixel buffer (R, G, B, 255). Throws PlatformError "Image path does
// not exist." when there is no regular file there, and "Image could not be decoded." when it
// cannot be read as an image; both carry the path as a field.
std::shared_ptr<PixelBuffer> read(const std::string& path);

}  // namespace ImageFile
}  // namespace halvex
