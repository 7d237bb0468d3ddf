#pragma once

#include <memory>
#include <string>

#include "core/media/PixelBuffer.h"

namespace halvex::client {

// The image file a user named on the command line, decoded. Throws UsageError in plain words for
// a folder or a file that is not there, std::runtime_error for one that cannot be read or is no
// image the decoder knows (saying which file, and what the decoder said).
std::shared_ptr<PixelBuffer> readImageArgument(const std::string& path);

}  // namespace halvex::client
