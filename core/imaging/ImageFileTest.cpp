/*
 * Tests ImageFile::read on files written into a temporary folder for each process. A JPEG encoded
 * from a known BGRA picture must come back as opaque RGBA with the same size and close colours.
 * Missing paths, folders, junk bytes, empty files, headers claiming huge sizes and cut-off PNGs
 * must each fail with the matching message.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/imaging/ImageFile.h"
#include "core/imaging/JPEGCodec.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time out of each
        // other's folders.
        folder_ = fs::temp_directory_path() / ("halvex-image-file-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    // Runs even after a failed test, so written files never pile up.
    void TearDown() override { fs::remove_all(folder_); }

    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = folder_ / name;
        // The temporary stream is closed, and so flushed, at the end of this statement, before any
        // read of the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Returns the error's description, or "read" when no error is thrown, so an unexpected success
    // shows up as a mismatch.
    static std::string failureOf(const std::string& path) {
        try {
            ImageFile::read(path);
        } catch (const PlatformError& error) {
            return error.description();
        }
        return "read";
    }

    fs::path folder_;
};

// The 8-byte signature and an IHDR chunk claiming the given size; nothing after it.
std::vector<std::uint8_t> pngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    for (const std::uint8_t byte : {8, 6, 0, 0, 0, 0, 0, 0, 0}) bytes.push_back(byte);  // depth, RGBA, CRC left zero
    return bytes;
}

TEST_F(ImageFileTest, ReadsAJPEGAsOpaqueRGBA) {
    auto image = PixelBuffer::create(40, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* pixel = image->row(y) + x * 4;
            // In BGRA order this means blue 200, green 30 and red 10.
            pixel[0] = 200, pixel[1] = 30, pixel[2] = 10, pixel[3] = 255;  // BGRA: a blue picture
        }
    }
    const auto decoded = ImageFile::read(write("blue.jpg", JPEGCodec::encode(*image, 0.9)));
    ASSERT_EQ(decoded->width(), 40);
    ASSERT_EQ(decoded->height(), 20);
    ASSERT_EQ(decoded->pixelFormat(), PixelFormat::rgba);
    const std::uint8_t* pixel = decoded->row(10) + 20 * 4;
    // In the RGBA output, byte 0 is red (about 10) and byte 2 is blue (about 200). The tolerance
    // of 12 allows for JPEG loss.
    EXPECT_NEAR(pixel[0], 10, 12);
    EXPECT_NEAR(pixel[2], 200, 12);
    EXPECT_EQ(pixel[3], 255);
}

TEST_F(ImageFileTest, MissingAndUndecodableFilesSayWhich) {
    EXPECT_EQ(failureOf((folder_ / "absent.png").string()), "Image path does not exist.");
    // A directory is not a regular file, so it gets the missing-path message rather than the
    // decode one.
    EXPECT_EQ(failureOf(folder_.string()), "Image path does not exist.");  // a folder is not an image file
    EXPECT_EQ(failureOf(write("notes.png", {'h', 'e', 'l', 'l', 'o'})), "Image could not be decoded.");
    EXPECT_EQ(failureOf(write("empty.png", {})), "Image could not be decoded.");
    // A header claiming a picture far larger than any screen is refused before anything is allocated.
    EXPECT_EQ(failureOf(write("huge.png", pngHeaderClaiming(60000, 60000))), "Image could not be decoded.");
    // 64 x 64 is within the size limits, so this refusal comes from the file's content, not from
    // the limits.
    EXPECT_EQ(failureOf(write("cut.png", pngHeaderClaiming(64, 64))), "Image could not be decoded.");
}

}  // namespace
}  // namespace halvex
