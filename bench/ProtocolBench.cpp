// Costs of the control channel: one "ping" through decode, dispatch and encode, and the encoding of
// a preview-sized event (about 60 KB of Base64 JPEG), each written to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/support/FakeScreenAccessProbe.h"
#include "core/support/JSONEncoding.h"
#include "helper/entry/HelperController.h"
#include "helper/protocol/Envelopes.h"

namespace {

using namespace halvex;

class NullOutput {
public:
    // Writes go to /dev/null, so the figures cover encoding and the write call but not storage.
    NullOutput() : descriptor_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
    ~NullOutput() { ::close(descriptor_); }
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

void PingRoundTrip(benchmark::State& state) {
    NullOutput sink;
    // The permissions are built on FakeScreenAccessProbe with a default DisplayAccess.
    HelperEnvironment environment{
        std::make_shared<NativePermissions>(std::make_shared<FakeScreenAccessProbe>(DisplayAccess{})), "bench"};
    const auto controller = HelperController::create(ProtocolOutput::create(sink.descriptor()), environment);
    // The request arrives as raw text and is decoded again on every iteration.
    const std::string line = R"({"id":"1","command":"ping"})";
    for (auto _ : state) benchmark::DoNotOptimize(controller->handle(line));
    // This reports pings per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PingRoundTrip);

void PreviewEventEncoding(benchmark::State& state) {
    std::string base64(60 * 1024, 'A');
    // A 34-character cycle is written over the string so the payload is not one repeated byte.
    for (std::size_t i = 0; i < base64.size(); ++i) base64[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef+/"[i % 34];
    const nlohmann::json preview{{"jpegBase64", base64}, {"width", 640}, {"height", 360},
                                 {"capturedAt", 1'765'365'648.123}, {"index", 42}};
    NullOutput sink;
    const auto output = ProtocolOutput::create(sink.descriptor());
    for (auto _ : state) output->write(toJSON(EventEnvelope{"capture-preview", preview}));
    // Throughput counts only the Base64 payload, not the whole envelope.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(base64.size()));
}
BENCHMARK(PreviewEventEncoding);

}  // namespace
