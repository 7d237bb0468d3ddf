#include "core/imaging/ImageFile.h"

#include <leptonica/allheaders.h>

#include <filesystem>
#include <memory>

#include "core/support/PlatformError.h"

namespace halvex::ImageFile {
namespace {

struct PixRelease {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<PIX, PixRelease>;

constexpr const char* missingText = "Image path does not exist.";
constexpr const char* undecodableText = "Image could not be decoded.";

}  // namespace

std::shared_ptr<PixelBuffer> read(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw PlatformError(errorDomain, 1, missingText).withField("path", path);
    }
    PixPointer decoded(pixRead(path.c_str()));
    if (!decoded) throw PlatformError(errorDomain, 2, undecodableText).withField("path", path);
    PixPointer colour(pixConvertTo32(decoded.get()));
    if (!colour) throw PlatformError(errorDomain, 3, undecodableText).withField("path", path);
    const auto width = static_cast<int>(pixGetWidth(colour.get()));
    const auto height = static_cast<int>(pixGetHeight(colour.get()));
    auto image = PixelBuffer::create(width, height, PixelFormat::rgba);
    const l_uint32* data = pixGetData(colour.get());
    const std::int64_t wordsPerLine = pixGetWpl(colour.get());
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = data + y * wordsPerLine;
        std::uint8_t* target = image->row(y);
        for (int x = 0; x < width; ++x) {
            const l_uint32 word = line[x];
            *target++ = static_cast<std::uint8_t>(word >> L_RED_SHIFT);
            *target++ = static_cast<std::uint8_t>(word >> L_GREEN_SHIFT);
            *target++ = static_cast<std::uint8_t>(word >> L_BLUE_SHIFT);
            *target++ = 255;
        }
    }
    return image;
}

}  // namespace halvex::ImageFile
