// One chart scan as the watcher runs it (working frame, recognition, classification, scan pass):
// TradingView on scene-006 at 1920x1080 and doubled to 3840x2160, and on pictures of other screens;
// WealthCharts on scene-019 at 1920x1080, read alone and as the automatic setting reads it before it
// has settled (TradingView first, then WealthCharts over the same recognitions). Each cold (a
// recogniser with nothing cached) and warm (only the P&L amount changed since the last scan). The
// peer is Tesseract itself reading the same 1920x1080 frame as one page (grey, its own layout
// analysis, one thread), so the figures can be read as a ratio on any machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include "bench/ChartSceneFrames.h"
#include "core/chart/ocr/tesseract/TesseractTextRecognizer.h"
#include "core/chart/platforms/tradingview/TradingViewScanPass.h"
#include "core/chart/reading/ChartWorkingFrame.h"
#include "core/chart/reading/ResamplingGreyImageScaler.h"
#include "core/chart/runtime/ChartReadersFrameScanner.h"
#include "core/imaging/GreyImaging.h"
#include "core/imaging/ImageFile.h"
#include "tests/support/chartlab/ChartlabFixtures.h"

namespace {

using namespace halvex;
namespace chartlab = halvex::testing::chartlab;

// A picture as a BGRA capture, at `scale` times its size (nearest neighbour, as a HiDPI capture).
std::shared_ptr<PixelBuffer> capture(const PixelBuffer& picture, int scale) {
    auto frame = PixelBuffer::create(picture.width() * scale, picture.height() * scale, PixelFormat::bgra);
    for (int y = 0; y < frame->height(); ++y) {
        for (int x = 0; x < frame->width(); ++x) {
            const std::uint8_t* rgba = picture.row(y / scale) + (x / scale) * 4;
            std::uint8_t* bgra = frame->row(y) + x * 4;
            bgra[0] = rgba[2], bgra[1] = rgba[1], bgra[2] = rgba[0], bgra[3] = 255;
        }
    }
    return frame;
}

std::shared_ptr<PixelBuffer> capture(int scale) {
    return capture(*ImageFile::read((chartlab::fixturesDirectory() / "scene-006.png").string()), scale);
}

// As the watcher scans a capture: the working frame reads the captured buffer in place.
ChartReading scan(const std::shared_ptr<const PixelBuffer>& image, TextRecognizer& recognizer,
                  ChartDetectionMemory& memory, double at) {
    static const ResamplingGreyImageScaler scaler;
    const ChartWorkingFrame working = makeWorkingFrame(image, 1920, 2560, 1000);
    ChartOCRPass ocr({recognizer, scaler});
    return tradingview::classify(working.pixelFrame, working.sourceFrame, at, memory, ocr);
}

using AmountToucher = std::function<void(PixelBuffer&, int generation)>;

void coldScan(benchmark::State& state, std::shared_ptr<PixelBuffer> image) {
    // The engine is loaded once beforehand: the cold figure is the scan, not the engine start.
    ChartDetectionMemory warmup;
    scan(image, *halvex::tesseract::TesseractTextRecognizer::create(), warmup, 0);
    bool detected = false;
    for (auto _ : state) {
        auto recognizer = halvex::tesseract::TesseractTextRecognizer::create();
        ChartDetectionMemory memory;
        detected = scan(image, *recognizer, memory, 1).classification.observation.detected;
    }
    state.counters["detected"] = detected;
}

void warmScan(benchmark::State& state, std::shared_ptr<PixelBuffer> image, const AmountToucher& touchAmount) {
    auto recognizer = halvex::tesseract::TesseractTextRecognizer::create();
    ChartDetectionMemory memory;
    double at = 0;
    scan(image, *recognizer, memory, at);
    int generation = 0;
    bool detected = false;
    for (auto _ : state) {
        touchAmount(*image, ++generation);
        detected = scan(image, *recognizer, memory, at += 0.75).classification.observation.detected;
    }
    state.counters["detected"] = detected;
}

void BM_ColdScan1920x1080(benchmark::State& state) { coldScan(state, capture(1)); }
void BM_WarmScan1920x1080(benchmark::State& state) {
    warmScan(state, capture(1), [](PixelBuffer& image, int generation) { bench::touchAmount(image, 1, generation); });
}
// Most of a watcher's scans see no position at all: scene-037, a 1920x1080 chart without one, with a
// few pixels of its last candle flipping between scans as a live price would.
std::shared_ptr<PixelBuffer> chartWithoutPosition() {
    return capture(*ImageFile::read((chartlab::fixturesDirectory() / "scene-037.png").string()), 1);
}
void BM_ColdScanWithoutPosition1920x1080(benchmark::State& state) { coldScan(state, chartWithoutPosition()); }
void BM_WarmScanWithoutPosition1920x1080(benchmark::State& state) {
    warmScan(state, chartWithoutPosition(), [](PixelBuffer& image, int generation) {
        for (int y = 500; y < 520; ++y) {
            for (int x = 1500; x < 1504; ++x) image.row(y)[x * 4 + 1] ^= generation % 2 == 0 ? 0x20 : 0x00;
        }
    });
}
void BM_ColdScan3840x2160(benchmark::State& state) { coldScan(state, capture(2)); }
void BM_WarmScan3840x2160(benchmark::State& state) {
    warmScan(state, capture(2), [](PixelBuffer& image, int generation) { bench::touchAmount(image, 2, generation); });
}

// Pictures of other screens (2560x1440 at ratio 1 and 2, for one), rendered with their truth into
// $HALVEX_SCREEN_PICTURES by scripts/bench-screens.sh: a cold and a warm scan of each, the warm one
// flipping pixels inside the truth's P&L glyphs.
const bool screenPicturesRegistered = [] {
    const char* folder = std::getenv("HALVEX_SCREEN_PICTURES");
    if (folder == nullptr) return false;
    for (const chartlab::Fixture& picture : chartlab::loadFixtures(folder)) {
        const nlohmann::json& glyphs = picture.truth["pnlTextRect"];
        if (!glyphs.is_object()) continue;
        const auto frame = capture(*ImageFile::read(picture.image.string()), 1);
        const std::string size = std::to_string(frame->width()) + "x" + std::to_string(frame->height());
        const int minX = glyphs["minX"], minY = glyphs["minY"], maxX = glyphs["maxX"], maxY = glyphs["maxY"];
        const AmountToucher touch = [=](PixelBuffer& image, int generation) {
            for (int y = minY; y < maxY; ++y) {
                for (int x = minX; x < (minX + maxX) / 2; ++x) image.row(y)[x * 4 + 1] ^= generation % 2 == 0 ? 0x20 : 0x00;
            }
        };
        benchmark::RegisterBenchmark(("BM_ColdScreenScan" + size + "/" + picture.name).c_str(),
                                     [frame](benchmark::State& state) { coldScan(state, frame->copy()); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3);
        benchmark::RegisterBenchmark(("BM_WarmScreenScan" + size + "/" + picture.name).c_str(),
                                     [frame, touch](benchmark::State& state) { warmScan(state, frame->copy(), touch); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3);
    }
    return true;
}();

// The watcher's own scanner with a plan, over a picture of the WealthCharts fixtures.
struct PlannedScan {
    ChartPlatformPlan plan;
    std::shared_ptr<PixelBuffer> image;
};

PlannedScan wealthChartsPicture(ChartPlatformPlan plan) {
    return {plan, capture(*ImageFile::read((chartlab::fixturesDirectory() / "scene-019.png").string()), 1)};
}

// Flips pixels in the amount half of scene-019's position box text (1361…1495, 559…577).
void touchWealthChartsAmount(PixelBuffer& image, int generation) {
    for (int y = 561; y < 575; ++y) {
        for (int x = 1440; x < 1446; ++x) image.row(y)[x * 4 + 1] ^= generation % 2 == 0 ? 0x20 : 0x00;
    }
}

bool plannedScan(const PlannedScan& planned, const std::shared_ptr<TextRecognizer>& recognizer,
                 ChartScanMemories& memories, double at) {
    ChartReadersFrameScanner scanner(recognizer);
    const ChartWorkingFrame working =
        makeWorkingFrame(std::shared_ptr<const PixelBuffer>(planned.image), 1920, 2560, 1000);
    const ChartPlatformScan scan = scanner.scan(working, at, planned.plan, memories, std::string("NQH5 - WealthCharts"));
    return scan.wealthCharts && scan.wealthCharts->observation.detected;
}

void coldPlannedScan(benchmark::State& state, const PlannedScan& planned) {
    ChartScanMemories warmup;
    plannedScan(planned, halvex::tesseract::TesseractTextRecognizer::create(), warmup, 0);
    bool detected = false;
    for (auto _ : state) {
        ChartScanMemories memories;
        detected = plannedScan(planned, halvex::tesseract::TesseractTextRecognizer::create(), memories, 1);
    }
    state.counters["detected"] = detected;
}

void warmPlannedScan(benchmark::State& state, const PlannedScan& planned) {
    const std::shared_ptr<TextRecognizer> recognizer = halvex::tesseract::TesseractTextRecognizer::create();
    ChartScanMemories memories;
    double at = 0;
    plannedScan(planned, recognizer, memories, at);
    int generation = 0;
    bool detected = false;
    for (auto _ : state) {
        touchWealthChartsAmount(*planned.image, ++generation);
        detected = plannedScan(planned, recognizer, memories, at += 0.75);
    }
    state.counters["detected"] = detected;
}

void BM_WealthChartsColdScan1920x1080(benchmark::State& state) {
    coldPlannedScan(state, wealthChartsPicture(ChartPlatformPlan::wealthCharts));
}
void BM_WealthChartsWarmScan1920x1080(benchmark::State& state) {
    warmPlannedScan(state, wealthChartsPicture(ChartPlatformPlan::wealthCharts));
}
void BM_AutoColdScan1920x1080(benchmark::State& state) {
    coldPlannedScan(state, wealthChartsPicture(ChartPlatformPlan::both));
}
void BM_AutoWarmScan1920x1080(benchmark::State& state) {
    warmPlannedScan(state, wealthChartsPicture(ChartPlatformPlan::both));
}

// A recorded sequence of frames (the PNG files of $HALVEX_SCAN_SEQUENCE in name order, such as
// one grabbed from a played chart every half second), scanned in turn as the watcher would, with
// one recogniser and one memory, each frame once: what a live scan costs when the chart moves
// between scans.
const bool scanSequenceRegistered = [] {
    const char* folder = std::getenv("HALVEX_SCAN_SEQUENCE");
    if (folder == nullptr) return false;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) return false;
    benchmark::RegisterBenchmark("BM_ScanSequence", [files](benchmark::State& state) {
        std::vector<std::shared_ptr<PixelBuffer>> frames;
        for (const auto& file : files) frames.push_back(capture(*ImageFile::read(file), 1));
        auto recognizer = halvex::tesseract::TesseractTextRecognizer::create();
        ChartDetectionMemory memory;
        double at = 0;
        // Each frame once, after a first scan of the first frame that warms the recogniser up.
        scan(frames.front(), *recognizer, memory, at);
        std::size_t next = 1 % frames.size();
        std::int64_t detected = 0;
        for (auto _ : state) {
            detected += scan(frames[next], *recognizer, memory, at += 0.75).classification.observation.detected;
            next = (next + 1) % frames.size();
        }
        state.counters["frames"] = static_cast<double>(frames.size());
        state.counters["detected"] = static_cast<double>(detected);
    })->Unit(benchmark::kMillisecond)->Iterations(static_cast<benchmark::IterationCount>(files.size()));
    return true;
}();

void BM_PlainTesseractPage1920x1080(benchmark::State& state) {
    const auto image = capture(1);
    const GreyImage grey = GreyImaging::luminance(image->view());
    Pix* pix = pixCreate(static_cast<l_int32>(grey.width), static_cast<l_int32>(grey.height), 8);
    for (std::int64_t y = 0; y < grey.height; ++y) {
        for (std::int64_t x = 0; x < grey.width; ++x) {
            pixSetPixel(pix, static_cast<l_int32>(x), static_cast<l_int32>(y), grey.at(x, y));
        }
    }
    ::tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", ::tesseract::OEM_LSTM_ONLY) != 0) {
        state.SkipWithError("Tesseract could not load its English model");
        pixDestroy(&pix);
        return;
    }
    for (auto _ : state) {
        api.SetImage(pix);
        char* text = api.GetUTF8Text();
        benchmark::DoNotOptimize(text);
        delete[] text;
    }
    api.End();
    pixDestroy(&pix);
}

BENCHMARK(BM_ColdScan1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WarmScan1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ColdScanWithoutPosition1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WarmScanWithoutPosition1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ColdScan3840x2160)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WarmScan3840x2160)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WealthChartsColdScan1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WealthChartsWarmScan1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_AutoColdScan1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_AutoWarmScan1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PlainTesseractPage1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
