#include "core/imaging/ImageFile.h"

#include <leptonica/allheaders.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "core/imaging/LeptonicaImages.h"
#include "core/support/PlatformError.h"

namespace halvex::ImageFile {
namespace {

constexpr const char* missingText = "Image path does not exist.";
constexpr const char* undecodableText = "Image could not be decoded.";

// Larger pictures are refused before decoding: 8K by 8K is well beyond any screen a chart is read
// from, and decoding more would only tie up gigabytes for a file that is not a screenshot.
constexpr l_int32 largestSide = 16384;
constexpr std::int64_t largestPixelCount = std::int64_t{8192} * 8192;

}  // namespace

std::shared_ptr<PixelBuffer> read(const std::string& path) {
    // Leptonica prints its own complaints to standard error; the errors thrown here already say
    // what failed, in the words the caller shows, so its messages would only repeat them raw.
    static std::once_flag quiet;
    std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw PlatformError(errorDomain, 1, missingText).withField("path", path);
    }
    l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, colormapped = 0;
    if (pixReadHeader(path.c_str(), &format, &width, &height, &bitsPerSample, &samplesPerPixel, &colormapped) != 0 ||
        width <= 0 || height <= 0 || width > largestSide || height > largestSide ||
        std::int64_t{width} * height > largestPixelCount) {
        throw PlatformError(errorDomain, 2, undecodableText).withField("path", path);
    }
    PixOwner decoded(pixRead(path.c_str()));
    if (!decoded) throw PlatformError(errorDomain, 2, undecodableText).withField("path", path);
    PixOwner colour(pixConvertTo32(decoded.get()));
    if (!colour) throw PlatformError(errorDomain, 3, undecodableText).withField("path", path);
    width = pixGetWidth(colour.get());
    height = pixGetHeight(colour.get());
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
