// Text recogniser cost on chart frames: a cold 1920x1080 frame (empty region cache, warm engine),
// the same frame when only the P&L amount changed since the last scan, the same at 3840x2160, the
// detection pass alone, and one accuracy pass over the chartlab pictures (rates as counters).
#include <benchmark/benchmark.h>

#include "bench/ChartSceneFrames.h"

#include "core/chart/ocr/tesseract/TesseractTextRecognizer.h"
#include "core/chart/ocr/tesseract/TextLineDetector.h"
#include "core/imaging/GreyImaging.h"
#include "core/imaging/ImageFile.h"
#include "tests/support/chartlab/ChartlabTextScoring.h"

namespace {

using namespace halvex;
using namespace halvex::tesseract;
namespace chartlab = halvex::testing::chartlab;

// Read once on first use and shared by every benchmark below.
const PixelBuffer& frame1080() {
    static const auto image = ImageFile::read((chartlab::fixturesDirectory() / "scene-006.png").string());
    return *image;
}

// The 1080p picture doubled (nearest neighbour), as a 4K capture of the same layout at scale 2.
const PixelBuffer& frame2160() {
    // Each pixel is copied as 4 bytes, and the pixel format of the 1080p frame is kept.
    static const auto image = [] {
        const PixelBuffer& small = frame1080();
        auto large = PixelBuffer::create(small.width() * 2, small.height() * 2, small.pixelFormat());
        for (int y = 0; y < large->height(); ++y) {
            for (int x = 0; x < large->width(); ++x) std::copy_n(small.row(y / 2) + (x / 2) * 4, 4, large->row(y) + x * 4);
        }
        return large;
    }();
    return *image;
}

const TextRecognitionSettings& settings() {
    // Every benchmark uses the same settings object, so their figures compare.
    static const TextRecognitionSettings value = TextRecognitionSettings::chartLabels(0.007f);
    return value;
}

// A new recogniser is created inside each timed iteration, so no region cache carries over; its
// creation is part of the figure.
void coldFrame(benchmark::State& state, const PixelBuffer& image) {
    // One engine initialised beforehand: the cold figure is the scan, not the engine start.
    TesseractTextRecognizer::create()->recognize(image.view(), settings());
    for (auto _ : state) {
        auto recognizer = TesseractTextRecognizer::create();
        benchmark::DoNotOptimize(recognizer->recognize(image.view(), settings()));
    }
}

void amountChangedFrame(benchmark::State& state, const PixelBuffer& original, int scale) {
    // The copy keeps the shared 1080p frame unchanged for the other benchmarks.
    const auto image = original.copy();
    auto recognizer = TesseractTextRecognizer::create();
    // This untimed first pass fills the recogniser's cache, so the timed passes follow an earlier
    // scan.
    recognizer->recognize(image->view(), settings());
    int generation = 0;
    for (auto _ : state) {
        // For odd generations the XOR mask is zero, so every other iteration scans a frame
        // identical to the previous one. Even generations toggle the green bits.
        bench::touchAmount(*image, scale, ++generation);
        benchmark::DoNotOptimize(recognizer->recognize(image->view(), settings()));
    }
}

void BM_ColdFrame1920x1080(benchmark::State& state) { coldFrame(state, frame1080()); }
void BM_AmountChangedFrame1920x1080(benchmark::State& state) { amountChangedFrame(state, frame1080(), 1); }
void BM_ColdFrame3840x2160(benchmark::State& state) { coldFrame(state, frame2160()); }
void BM_AmountChangedFrame3840x2160(benchmark::State& state) { amountChangedFrame(state, frame2160(), 2); }

// The grey conversion is inside the loop, so its cost is part of the detection figure.
void detection(benchmark::State& state, const PixelBuffer& image) {
    for (auto _ : state) {
        const GreyImage grey = GreyImaging::luminance(image.view());
        benchmark::DoNotOptimize(TextLineDetector::frameRegions(grey));
    }
}
void BM_Detection1920x1080(benchmark::State& state) { detection(state, frame1080()); }
void BM_Detection3840x2160(benchmark::State& state) { detection(state, frame2160()); }

void BM_ChartlabAccuracy(benchmark::State& state) {
    // Images are read inside the loop, so file loading is timed along with recognition. The single
    // iteration set below keeps this to one pass.
    const auto fixtures = chartlab::loadFixtures();
    for (auto _ : state) {
        chartlab::Score score;
        auto recognizer = TesseractTextRecognizer::create();
        for (const auto& fixture : fixtures) {
            const auto image = ImageFile::read(fixture.image.string());
            chartlab::scoreFixture(fixture, recognizer->recognize(image->view(), settings()), score);
        }
        // The rates come from the one pass and are reported as counters instead of times.
        state.counters["positionLabels"] = score.positionLabels.rate();
        state.counters["axisPrices"] = score.axisPrices.rate();
        state.counters["protectiveLabels"] = score.protectiveLabels.rate();
        state.counters["symbols"] = score.symbols.rate();
    }
}

// A minimum of 3 seconds per benchmark gives the slow recognition passes enough iterations to
// average.
BENCHMARK(BM_ColdFrame1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_AmountChangedFrame1920x1080)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ColdFrame3840x2160)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_AmountChangedFrame3840x2160)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Detection1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detection3840x2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartlabAccuracy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
