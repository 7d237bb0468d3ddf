#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/chart/ocr/tesseract/TesseractTextRecognizer.h"
#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/platforms/tradingview/TradingViewBadgeDigits.h"
#include "core/chart/platforms/tradingview/TradingViewChartDetector.h"
#include "core/chart/platforms/tradingview/TradingViewLabelGrammar.h"
#include "core/chart/platforms/tradingview/TradingViewLabelRereads.h"
#include "core/chart/reading/ChartCropRecognizer.h"
#include "core/chart/reading/OCRCandidateTestSamples.h"
#include "core/imaging/GreyImaging.h"
#include "core/imaging/ImageFile.h"
#include "tests/support/chartlab/ChartlabFixtures.h"

namespace halvex::tesseract {
namespace {

namespace chartlab = halvex::testing::chartlab;
namespace ocr = halvex::tradingview;

// Bilinear magnification, as label and badge crops are drawn on real frames.
class BilinearScaler final : public GreyImageScaler {
public:
    std::optional<GreyImage> scaled(const GreyImage& source, std::int64_t width, std::int64_t height) const override {
        if (!source.isValid() || width <= 0 || height <= 0) return std::nullopt;
        return GreyImaging::resized(source, width, height);
    }
};

struct Tally {
    int hits = 0;
    int total = 0;

    void count(bool hit) {
        hits += hit ? 1 : 0;
        ++total;
    }
    double rate() const { return total == 0 ? 1.0 : static_cast<double>(hits) / total; }
};

PixelRect pixelRect(const nlohmann::json& rect) {
    return {rect.at("minX").get<std::int64_t>(), rect.at("minY").get<std::int64_t>(),
            rect.at("maxX").get<std::int64_t>(), rect.at("maxY").get<std::int64_t>()};
}

std::string quoted(const std::vector<ChartOCRCandidate>& tokens) {
    std::string out;
    for (const auto& token : tokens) out += (out.empty() ? "«" : " «") + token.text + "»";
    return out.empty() ? "nothing" : out;
}

std::string shown(const std::optional<double>& value) {
    if (!value) return "nothing";
    std::ostringstream out;
    out << *value;
    return out.str();
}

bool readsAmount(const std::vector<ChartOCRCandidate>& tokens, double pnl) {
    return std::any_of(tokens.begin(), tokens.end(), [&](const ChartOCRCandidate& token) {
        const auto reading = tradingview::readPnL(token.text);
        return reading && std::fabs(reading->first - pnl) < 0.005;
    });
}

bool sameSize(const std::optional<double>& read, double position) {
    return read && std::fabs(*read - std::fabs(position)) < 1e-6;
}

// The frame with everything but the badge painted over in the chart's background, so the
// recogniser sees the badge digits on their own.
PixelFrame badgeAlone(const PixelFrame& frame, const PixelRect& badge) {
    PixelFrame isolated = frame;
    const std::int64_t sampleX = std::max<std::int64_t>(0, badge.minX - badge.height());
    const std::int64_t sampleY = std::max<std::int64_t>(0, badge.minY - badge.height());
    std::array<std::uint8_t, 4> background{};
    std::copy_n(frame.row(sampleY) + sampleX * 4, 4, background.begin());
    std::uint8_t* bytes = isolated.mutableBytes();
    for (std::int64_t y = 0; y < frame.height; ++y) {
        for (std::int64_t x = 0; x < frame.width; ++x) {
            if (x >= badge.minX && x < badge.maxX && y >= badge.minY && y < badge.maxY) continue;
            std::copy_n(background.begin(), 4, bytes + (y * frame.width + x) * 4);
        }
    }
    return isolated;
}

// Every TradingView picture with a position, reread from its truth's badge and P&L text as the
// scan would find them after a misread: the column strip, the magnified crops, the badge digits
// and the whole reread of a label whose text came out as noise.
TEST(TesseractLabelRereads, readChartlabLabelsAndBadgesAtFullResolution) {
    const std::vector<chartlab::Fixture> fixtures = chartlab::loadFixtures();
    if (fixtures.empty()) GTEST_SKIP() << "chartlab fixtures not found at " << chartlab::fixturesDirectory();
    auto recognizer = TesseractTextRecognizer::create();
    const BilinearScaler scaler;
    const ChartRecognitionTools tools{*recognizer, scaler};

    Tally column;
    Tally targeted;
    Tally reread;
    Tally digitsAlone;
    Tally digitsBesideAmount;
    for (const chartlab::Fixture& fixture : fixtures) {
        const nlohmann::json& truth = fixture.truth;
        if (truth.value("platform", "") != "tradingview" || truth.at("position").is_null()) continue;
        const double position = truth.at("position").get<double>();
        const double pnl = truth.at("pnl").get<double>();
        const PixelRect badge = pixelRect(truth.at("badgeRect"));
        const PixelRect text = pixelRect(truth.at(truth.at("pnlTextRect").is_null() ? "labelRect" : "pnlTextRect"));
        const auto image = ImageFile::read(fixture.image.string());
        const PixelFrame frame = PixelFrame::copyOf(image->view());
        std::cout << fixture.name << " (" << position << ", " << pnl << ")\n";

        const auto strip = ocr::labelColumnTokens(frame, badge, text, tools);
        column.count(strip && readsAmount(strip->tokens, pnl));
        std::cout << "  column: " << (strip ? quoted(strip->tokens) : "nothing") << "\n";

        std::vector<ChartOCRCandidate> cropTokens;
        for (const double height : ocr::labelRereadPlan) {
            const auto crop = frame.labelCrop(badge, text, height, scaler);
            if (!crop) continue;
            cropTokens = recognizeCrop(*crop, frame.width, frame.height, 0.02f, *recognizer);
            if (readsAmount(cropTokens, pnl)) break;
        }
        targeted.count(readsAmount(cropTokens, pnl));
        std::cout << "  crops: " << quoted(cropTokens) << "\n";

        const auto alone = ocr::recognizeBadgeQuantity(badgeAlone(frame, badge), badge, badge, tools);
        digitsAlone.count(sameSize(alone, position));
        const auto besideAmount = ocr::recognizeBadgeQuantity(frame, badge, text, tools);
        digitsBesideAmount.count(sameSize(besideAmount, position));
        std::cout << "  badge digits: alone " << shown(alone) << ", beside the amount " << shown(besideAmount) << "\n";

        // The scan found the badge but read its label as noise.
        ChartOCRCandidate label;
        label.text = "~";
        label.confidence = 0.3;
        const ChartNormalizedRect box = frame.normalizedRect(text);
        label.x = box.x;
        label.y = box.y;
        label.width = box.width;
        label.height = box.height;
        label.visualRole = testing::visualRole(position > 0 ? "active-long" : "active-short");
        label.badgeRect = frame.normalizedRect(badge);
        std::vector<std::string> evidence;
        const auto candidates = ocr::readLabelsAtFullResolution({label}, frame, std::nullopt, 0, evidence, tools);
        const ChartTradeObservation observation =
            tradingview::classifyDetailed(candidates, 0, true).observation;
        const bool readBack = observation.position && std::fabs(*observation.position - position) < 1e-6 &&
                              observation.pnl && std::fabs(*observation.pnl - pnl) < 0.005;
        reread.count(readBack);
        std::cout << "  reread: position " << shown(observation.position) << ", P&L " << shown(observation.pnl)
                  << (evidence.empty() ? "" : " (" + evidence.front() + ")") << "\n";
    }

    const auto report = [](const char* what, const Tally& tally) {
        std::cout << what << ": " << tally.hits << "/" << tally.total << "\n";
    };
    report("column strip reads the amount", column);
    report("magnified crops read the amount", targeted);
    report("whole reread reads position and amount", reread);
    report("badge digits, badge alone", digitsAlone);
    report("badge digits beside the amount (not scored)", digitsBesideAmount);
    // The committed pictures give 32/32 for the column strip and the whole reread, 21/32 for the
    // magnified crops and 29/32 for the badge digits alone (a 0.02 and a 1 unread, a 1 read as 7);
    // the floors leave room for a different Tesseract build. Beside their amount the recogniser
    // reports badge digits and amount as one line, which the digit reader refuses as not centred in
    // the badge, so that count is only shown.
    EXPECT_GE(column.rate(), 0.95);
    EXPECT_GE(reread.rate(), 0.9);
    EXPECT_GE(digitsAlone.rate(), 0.85);
    EXPECT_GE(targeted.rate(), 0.55);
}

}  // namespace
}  // namespace halvex::tesseract
