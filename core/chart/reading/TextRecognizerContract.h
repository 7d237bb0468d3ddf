#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/chart/reading/TextRecognizer.h"
#include "core/media/PixelBuffer.h"
#include "core/support/HalvexNativeError.h"

namespace halvex {

// A picture with text for a recogniser to read, and what it shows: a line near its top and one
// near its bottom, each with a pixel row (counted from the top) that its text covers, and a text
// height (a fraction of the picture's height) that some of its lines reach and others, read at the
// chart readers' usual minimum, fall short of.
struct TextPage {
    std::shared_ptr<PixelBuffer> image;
    std::string upperText;
    std::int64_t upperRow = 0;
    std::string lowerText;
    std::int64_t lowerRow = 0;
    float tallTextHeight = 0;
};

// What every TextRecognizer promises, written once and run against each implementation through a
// driver:
//
//   make()   a recogniser;
//   page()   the picture it is given, or nothing when the picture is not at hand (the cases that
//            need it are skipped). A scripted recogniser answers it with lines scripted in make().
template <typename Driver>
concept TextRecognizerDriver = requires(Driver driver) {
    { driver.make() } -> std::convertible_to<std::shared_ptr<TextRecognizer>>;
    { driver.page() } -> std::same_as<std::optional<TextPage>>;
};

template <TextRecognizerDriver Driver>
class TextRecognizerContract : public ::testing::Test {
protected:
    // The chart readers' request, with a minimum text height of 0.7 % of the picture.
    std::vector<RecognizedTextLine> read(float minimumTextHeight = 0.007f) {
        return recognizer->recognize(page->image->view(), TextRecognitionSettings::chartLabels(minimumTextHeight));
    }
    static double top(const RecognizedTextLine& line) { return line.y + line.height; }
    static std::vector<RecognizedTextLine>::const_iterator find(const std::vector<RecognizedTextLine>& lines,
                                                                const std::string& text) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const auto& line) { return line.text.find(text) != std::string::npos; });
    }
    static std::string texts(const std::vector<RecognizedTextLine>& lines) {
        std::string joined;
        for (const auto& line : lines) joined += line.text + "\n";
        return joined;
    }

    Driver driver;
    std::shared_ptr<TextRecognizer> recognizer = driver.make();
    std::optional<TextPage> page = driver.page();  // the cases that read it are skipped without it
};

TYPED_TEST_SUITE_P(TextRecognizerContract);

TYPED_TEST_P(TextRecognizerContract, ReadsLinesTopToBottomThenLeftToRightInBoxesFromTheBottomLeft) {
    if (!this->page) GTEST_SKIP() << "the picture to read is not at hand";
    const auto lines = this->read();
    ASSERT_THAT(lines, ::testing::Not(::testing::IsEmpty()));
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const auto& line = lines[index];
        EXPECT_THAT(line.text, ::testing::Not(::testing::IsEmpty())) << "line " << index;
        EXPECT_GE(line.confidence, 0.0) << line.text;
        EXPECT_LE(line.confidence, 1.0) << line.text;
        EXPECT_GE(line.x, 0.0) << line.text;
        EXPECT_GE(line.y, 0.0) << line.text;
        EXPECT_GT(line.width, 0.0) << line.text;
        EXPECT_GT(line.height, 0.0) << line.text;
        EXPECT_LE(line.x + line.width, 1.0 + 1e-9) << line.text;
        EXPECT_LE(this->top(line), 1.0 + 1e-9) << line.text;
        if (index == 0) continue;
        const auto& before = lines[index - 1];
        const bool inOrder =
            this->top(before) > this->top(line) || (this->top(before) == this->top(line) && before.x <= line.x);
        EXPECT_TRUE(inOrder) << "\"" << before.text << "\" comes before \"" << line.text << "\"";
    }
    const auto upper = this->find(lines, this->page->upperText);
    const auto lower = this->find(lines, this->page->lowerText);
    ASSERT_NE(upper, lines.end()) << this->texts(lines);
    ASSERT_NE(lower, lines.end()) << this->texts(lines);
    // y grows upward from the bottom edge: a row near the top is near 1.
    for (const auto& [line, row] : {std::pair{upper, this->page->upperRow}, std::pair{lower, this->page->lowerRow}}) {
        const double fromBottom = 1.0 - static_cast<double>(row) / this->page->image->height();
        EXPECT_LE(line->y, fromBottom) << line->text << " does not cover row " << row;
        EXPECT_GE(this->top(*line), fromBottom) << line->text << " does not cover row " << row;
    }
    EXPECT_LT(upper - lines.begin(), lower - lines.begin()) << "the upper line is read after the lower one";
}

TYPED_TEST_P(TextRecognizerContract, LeavesOutLinesBelowTheMinimumTextHeight) {
    if (!this->page) GTEST_SKIP() << "the picture to read is not at hand";
    const auto all = this->read();
    const auto tall = this->read(this->page->tallTextHeight);
    EXPECT_LT(tall.size(), all.size());
    EXPECT_THAT(tall, ::testing::Not(::testing::IsEmpty()));
    for (const auto& line : tall) EXPECT_GE(line.height, this->page->tallTextHeight) << line.text;
    for (const auto& line : all) EXPECT_GE(line.height, 0.007) << line.text;
}

TYPED_TEST_P(TextRecognizerContract, RefusesAnUnusableImageViewAsAnInvalidPayload) {
    using ::testing::Property;
    using ::testing::Throws;
    const auto invalidPayload = Property(&HalvexNativeError::kind, HalvexNativeError::Kind::invalidPayload);
    const auto image = PixelBuffer::create(64, 32);
    ImageView shortRows = image->view();
    shortRows.bytesPerRow = shortRows.width * 4 - 1;
    for (const ImageView& view : {ImageView{}, shortRows}) {
        EXPECT_THAT([&] { this->recognizer->recognize(view, TextRecognitionSettings::chartLabels(0.007f)); },
                    Throws<HalvexNativeError>(invalidPayload))
            << view.width << "x" << view.height << ", " << view.bytesPerRow << " bytes per row";
    }
}

TYPED_TEST_P(TextRecognizerContract, ReadsTheSameFromSeveralThreadsAtOnce) {
    if (!this->page) GTEST_SKIP() << "the picture to read is not at hand";
    std::vector<RecognizedTextLine> concurrent[2];
    std::thread threads[2];
    for (int index = 0; index < 2; ++index) {
        threads[index] = std::thread([&, index] { concurrent[index] = this->read(); });
    }
    for (auto& thread : threads) thread.join();
    const auto alone = this->read();
    EXPECT_THAT(alone, ::testing::Not(::testing::IsEmpty()));
    EXPECT_EQ(concurrent[0], alone);
    EXPECT_EQ(concurrent[1], alone);
}

REGISTER_TYPED_TEST_SUITE_P(TextRecognizerContract, ReadsLinesTopToBottomThenLeftToRightInBoxesFromTheBottomLeft,
                            LeavesOutLinesBelowTheMinimumTextHeight, RefusesAnUnusableImageViewAsAnInvalidPayload,
                            ReadsTheSameFromSeveralThreadsAtOnce);

}  // namespace halvex
