/*
 * Exercises X11CaptureStream against virtual X servers started for each test: painted windows of
 * known colours are captured, and the frames delivered are checked by pixel, count, timing, buffer
 * reuse and stop reports. A Recorder stands in for the engine, gathering samples from a serial
 * queue and stop reports under one mutex and condition variable, which the tests wait on with
 * timeouts. An Editor is a second client that resizes, maps, unmaps and moves the pointer. Each
 * test ends its streams with stop(), whose completion must have run by the time stop() returns.
 * The same stream also runs through the shared capture stream contract, and against a server that
 * dies or freezes.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/capture/engine/CaptureStreamContract.h"
#include "core/capture/x11/X11CaptureStreamFactory.h"
#include "core/support/x11/X11Connection.h"
#include "core/support/x11/X11PaintedWindow.h"
#include "core/support/x11/XcbPointer.h"
#include "core/support/PlatformError.h"
#include "core/support/SerialQueue.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbServer.h"

namespace halvex::x11 {
namespace {

// Runs every task at once on the thread that submits it: frames reach the handler on the capture
// thread itself.
class InlineTaskQueue : public TaskQueue {
public:
    void async(std::function<void()> work) override { work(); }
    // The returned QueueTimer is empty and the work is dropped, so only async() ever runs
    // anything.
    std::shared_ptr<QueueTimer> after(double, std::function<void()>) override { return std::make_shared<QueueTimer>(); }
    std::shared_ptr<QueueTimer> repeating(double, std::function<void()>) override { return std::make_shared<QueueTimer>(); }
    // True on every thread, so any caller counts as being on this queue.
    bool isCurrent() const override { return true; }
    const std::shared_ptr<Clock>& clock() const override { return clock_; }

private:
    std::shared_ptr<Clock> clock_ = RealClock::shared();
};

using namespace std::chrono_literals;
using Pixel = std::array<int, 4>;

// Assumes 4 bytes per pixel. The stream delivers BGRA, so index 0 is blue and index 2 is red,
// which is why red is written {0, 0, 255, 255}.
Pixel at(const PixelBuffer& image, int x, int y) {
    const std::uint8_t* pixel = image.row(y) + x * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// Within a few levels of a B, G, R colour (scaling may soften edges a little). The fourth byte is
// undefined in captured frames and not compared.
::testing::AssertionResult looksLike(const PixelBuffer& image, int x, int y, Pixel expected) {
    const Pixel actual = at(image, x, y);
    for (int c = 0; c < 3; ++c) {
        // The tolerance is 8 per channel. For red's B,G,R of 0,0,255, a pixel of 3,0,249 passes
        // (differences 3, 0 and 6), while 0,0,240 fails (15 > 8).
        if (std::abs(actual[c] - expected[c]) > 8) {
            // All four bytes are printed, the undefined fourth one included, so a failure shows
            // the whole pixel.
            return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << actual[0] << "," << actual[1]
                                                 << "," << actual[2] << "," << actual[3];
        }
    }
    return ::testing::AssertionSuccess();
}

// Windows painted 0xFF0000 are read back as this red, and 0x0000FF as blue, so paint colours are
// given as 0xRRGGBB and compared as B, G, R, A.
const Pixel red{0, 0, 255, 255};
const Pixel blue{255, 0, 0, 255};
const Pixel green{0, 255, 0, 255};
const Pixel black{0, 0, 0, 255};

// What the engine would see: samples on a serial sample queue, stop reports on any thread.
class Recorder {
public:
    // Each sample's time is appended, its pixel buffer's address is added to a set, and the sample
    // becomes the latest. Keeping the latest sample holds its pixel buffer until the next sample
    // replaces it.
    CaptureStreamFactory::FrameHandler frameHandler() {
        return [this](const SampleBuffer& sample) {
            std::lock_guard guard(lock_);
            times_.push_back(sample.presentationTime);
            // Buffers are told apart by address, so a pooled buffer reused across frames counts
            // once. HeldBuffersSkipFramesUntilReleased uses this to see that the pool never grew.
            buffers_.insert(sample.pixelBuffer.get());
            latest_ = sample;
            // Holding every sample keeps every pooled buffer in use, which is how a test starves
            // the stream's pool.
            if (keepsSamples_) kept_.push_back(sample);
            changed_.notify_all();
        };
    }
    CaptureStreamFactory::StopHandler stopHandler() {
        return [this](std::exception_ptr error) {
            std::lock_guard guard(lock_);
            stops_.push_back(error);
            // Records how many frames had arrived when the report came, so a test can check that
            // none followed it.
            framesAtStop_ = times_.size();
            changed_.notify_all();
        };
    }
    // Only a weak reference is handed out; the Recorder's own shared_ptr keeps the queue alive, so
    // the factory's expired() check passes for as long as the Recorder lives.
    std::weak_ptr<TaskQueue> sampleQueue() { return queue_; }

    // Waits until `condition` holds (checked on every change) or `timeout` passes.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
        std::unique_lock guard(lock_);
        // wait_for with a predicate tests the condition before sleeping, so a condition already
        // true returns at once. The predicate runs with lock_ held, which lets the lambdas read
        // the fields directly.
        return changed_.wait_for(guard, timeout, condition);
    }
    bool waitForStop(std::chrono::milliseconds timeout = 5000ms) {
        return waitFor([&] { return !stops_.empty(); }, timeout);
    }
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout = 5000ms) {
        return waitFor([&] { return times_.size() >= count; }, timeout);
    }
    // Waits for the newest frame to satisfy `test`.
    bool waitForFrame(const std::function<bool(const PixelBuffer&)>& test, std::chrono::milliseconds timeout = 5000ms) {
        // A frame has to exist first: latest_ is empty until one arrives, and again after
        // releaseKept().
        return waitFor([&] { return latest_.pixelBuffer && test(*latest_.pixelBuffer); }, timeout);
    }

    std::size_t frames() {
        std::lock_guard guard(lock_);
        return times_.size();
    }
    std::vector<MediaTime> times() {
        std::lock_guard guard(lock_);
        return times_;
    }
    std::size_t distinctBuffers() {
        std::lock_guard guard(lock_);
        return buffers_.size();
    }
    SampleBuffer latest() {
        std::lock_guard guard(lock_);
        return latest_;
    }
    std::vector<std::exception_ptr> stops() {
        std::lock_guard guard(lock_);
        return stops_;
    }
    std::size_t framesAtStop() {
        std::lock_guard guard(lock_);
        return framesAtStop_;
    }
    // Holds on to every sample (and so its pixel buffer) until releaseKept().
    void keepSamples() {
        std::lock_guard guard(lock_);
        keepsSamples_ = true;
    }
    void releaseKept() {
        std::lock_guard guard(lock_);
        keepsSamples_ = false;
        kept_.clear();
        // Clearing latest_ as well drops the Recorder's last reference, so both held buffers can
        // go back to the pool.
        latest_ = {};
    }

private:
    // A serial queue, as the engine uses, so the frame handler sees one sample at a time.
    std::shared_ptr<SerialQueue> queue_ = SerialQueue::create("com.halvex.capture.samples");
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<MediaTime> times_;
    std::set<const PixelBuffer*> buffers_;
    SampleBuffer latest_;
    std::vector<SampleBuffer> kept_;
    std::vector<std::exception_ptr> stops_;
    std::size_t framesAtStop_ = 0;
    bool keepsSamples_ = false;
};

// Another X client that moves, resizes, hides and shows windows, as a user or a window manager would.
class Editor {
public:
    // A connection of its own, so its requests come from a client separate from both the stream
    // and the painted window.
    explicit Editor(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~Editor() { xcb_disconnect(connection_); }
    void resize(xcb_window_t window, std::uint32_t width, std::uint32_t height) {
        const std::uint32_t values[] = {width, height};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        // Every request is followed by sync(), so the test goes on only after waitForServer has
        // returned on this connection.
        sync();
    }
    void unmap(xcb_window_t window) {
        xcb_unmap_window(connection_, window);
        sync();
    }
    void map(xcb_window_t window) {
        xcb_map_window(connection_, window);
        sync();
    }
    void movePointer(int x, int y) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Warps relative to the root with no source window, so (x, y) are screen coordinates. For
        // example, the cursor test's (140, 140) is the middle of a 200x200 window placed at (40,
        // 40).
        xcb_warp_pointer(connection_, XCB_WINDOW_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                         static_cast<std::int16_t>(y));
        sync();
    }
    void sync() { waitForServer(connection_); }

private:
    xcb_connection_t* connection_;
};

// The output size is set to the window's own size, and the id text is "window:" followed by the
// window id in decimal.
ResolvedCaptureSource windowSource(xcb_window_t window, int x, int y, int width, int height) {
    ResolvedCaptureSource source;
    source.source.id = "window:" + std::to_string(window);
    source.source.type = "window";
    source.source.nativeId = window;
    source.filter.kind = CaptureContentFilter::Kind::window;
    source.filter.windowId = window;
    source.filter.frame = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                           static_cast<double>(height)};
    source.outputWidth = width;
    source.outputHeight = height;
    return source;
}

// Covers the area from (0, 0) with id "screen:1" and display 1; the server-loss test expects the
// displayId field "1" from this. Windows listed in `excluded` are blacked out in frames.
ResolvedCaptureSource displaySource(int width, int height, std::vector<std::uint32_t> excluded = {}) {
    ResolvedCaptureSource source;
    source.source.id = "screen:1";
    source.source.type = "screen";
    source.filter.kind = CaptureContentFilter::Kind::display;
    source.filter.displayId = 1;
    source.filter.frame = {0, 0, static_cast<double>(width), static_cast<double>(height)};
    source.filter.excludedWindowIds = std::move(excluded);
    source.outputWidth = width;
    source.outputHeight = height;
    return source;
}

CaptureStreamConfiguration configurationFor(std::int64_t width, std::int64_t height, std::int64_t fps = 30) {
    CaptureStreamConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.fps = fps;
    // The pool size follows queueDepth. The held-buffers test lowers it to 2 and then sees exactly
    // two distinct buffers.
    configuration.queueDepth = 3;
    // The pointer rests in the middle of the screen; only the cursor test draws it.
    configuration.showsCursor = false;
    return configuration;
}

std::exception_ptr startOf(CaptureStream& stream) {
    // The result starts as an error, so a start() that returns without running its completion
    // fails the caller's ASSERT_FALSE. Because completion runs before start() returns, the lambda
    // may capture `result` by reference.
    std::exception_ptr result = std::make_exception_ptr(std::runtime_error("completion never ran"));
    stream.start([&](std::exception_ptr error) { result = error; });
    return result;
}

// A null error gives "no error", so tests can tell a refused start() from a successful one by its
// text alone.
std::string descriptionOf(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    }
    return "no error";
}

// Gives the first field named `key` of a PlatformError. A null error, any other exception, or a
// missing key gives nullopt.
std::optional<std::string> fieldOf(std::exception_ptr error, const std::string& key) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const PlatformError& caught) {
        for (const auto& [name, value] : caught.fields()) {
            if (name == key) return value;
        }
    } catch (...) {
    }
    return std::nullopt;
}

// Empty for anything but a PlatformError, so comparing the result with errorDomain fails for any
// other exception.
std::string domainOf(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const PlatformError& caught) {
        return caught.domain();
    } catch (...) {
    }
    return "";
}

class X11CaptureStreamFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.running());
        // Redirection on before the test's windows are drawn, as the catalog's connection does.
        redirection = X11Connection::open(xvfb.display());
    }
    // EXPECT_TRUE rather than ASSERT_TRUE, because ASSERT_* works only in functions returning
    // void; a failed creation still returns null.
    std::unique_ptr<X11PaintedWindow> window(X11PaintedWindow::Options options) {
        auto made = X11PaintedWindow::create(xvfb.display(), options);
        EXPECT_TRUE(made);
        return made;
    }
    // Builds the stream through the factory, wired to the fixture's recorder, and casts it to
    // X11CaptureStream for its counters. unmappedGrace defaults to the options' own 2000 ms.
    std::shared_ptr<X11CaptureStream> stream(const ResolvedCaptureSource& source,
                                             const CaptureStreamConfiguration& configuration,
                                             std::chrono::milliseconds unmappedGrace = 2000ms) {
        X11CaptureStreamFactory factory({xvfb.display(), unmappedGrace});
        return std::dynamic_pointer_cast<X11CaptureStream>(factory.makeStream(
            source, configuration, recorder.frameHandler(), recorder.stopHandler(), recorder.sampleQueue()));
    }
    // Because stop() runs its completion before returning, `done` can be checked straight after
    // the call; any error passed to the completion fails the test.
    static void stopAndWait(CaptureStream& stream) {
        bool done = false;
        stream.stop([&](std::exception_ptr error) {
            EXPECT_FALSE(error);
            done = true;
        });
        EXPECT_TRUE(done);
    }

    // An 800x600 screen at 24 bits, one of the two depths start() accepts.
    testing::XvfbServer xvfb{800, 600, 24};
    std::unique_ptr<X11Connection> redirection;
    Recorder recorder;
};

TEST_F(X11CaptureStreamFixture, DeliversAPaintedWindowAtTheOutputSizeAndRate) {
    auto painted = window({.x = 40, .y = 40, .width = 320, .height = 240, .colours = {0xFF0000, 0x0000FF}});
    struct Case {
        int width;
        int height;
    };
    // The window's own size (copied) and half of it (scaled).
    for (const Case output : {Case{320, 240}, Case{160, 120}}) {
        // A fresh Recorder and factory for each case, so the first stream's frames are not counted
        // for the second.
        Recorder frames;
        X11CaptureStreamFactory factory({xvfb.display()});
        auto capture = factory.makeStream(windowSource(painted->id(), 40, 40, 320, 240),
                                          configurationFor(output.width, output.height, 20), frames.frameHandler(),
                                          frames.stopHandler(), frames.sampleQueue());
        ASSERT_FALSE(startOf(*capture));
        std::this_thread::sleep_for(1s);
        stopAndWait(*capture);
        // 20 fps for a second: at least half of that, and never a burst beyond the rate.
        EXPECT_GE(frames.frames(), 10u);
        EXPECT_LE(frames.frames(), 24u);
        const auto times = frames.times();
        // All presentation times share one timescale and strictly increase, so no two frames carry
        // the same time.
        for (std::size_t index = 1; index < times.size(); ++index) {
            ASSERT_EQ(times[index].timescale, times[0].timescale);
            EXPECT_GT(times[index].value, times[index - 1].value);
        }
        const auto image = frames.latest().pixelBuffer;
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), output.width);
        EXPECT_EQ(image->height(), output.height);
        EXPECT_TRUE(looksLike(*image, output.width / 4, output.height / 2, red));
        EXPECT_TRUE(looksLike(*image, output.width * 3 / 4, output.height / 2, blue));
        EXPECT_TRUE(frames.stops().empty());
        // The server shares the pool's memory, so it writes frames straight into them.
        EXPECT_NE(image->externalMemory(), nullptr);
    }
}

// Frames only on change: a still window gives the floor of one frame a second, and a repaint a
// frame at the next tick (the floor and segment-boundary rules are the schedule's own tests).
TEST_F(X11CaptureStreamFixture, FramesOnlyOnChangeKeepTheFloorAndFollowRepaints) {
    auto painted = window({.x = 40, .y = 40, .width = 320, .height = 240, .colours = {0xFF0000, 0x0000FF}});
    auto configuration = configurationFor(320, 240, 20);
    configuration.frameMode = CaptureFrameMode::changed;
    // With 60-second segments, no segment boundary falls within the test's roughly three seconds,
    // leaving only the one-second floor and repaints.
    configuration.segmentSeconds = 60;
    auto capture = stream(windowSource(painted->id(), 40, 40, 320, 240), configuration);
    ASSERT_FALSE(startOf(*capture));
    // 2.3 s of a still window gives the first frame plus floor frames near 1 s and 2 s, so 3 are
    // expected, with one either way allowed.
    std::this_thread::sleep_for(2300ms);
    const auto still = recorder.frames();
    EXPECT_GE(still, 2u);  // the first frame, then one a second
    EXPECT_LE(still, 4u);
    painted->paint();
    painted->sync();
    // 250 ms is five ticks at 20 fps, enough for the repaint to be picked up.
    std::this_thread::sleep_for(250ms);
    EXPECT_GE(recorder.frames(), still + 1) << "the repaint was not recorded";
    stopAndWait(*capture);
    const auto image = recorder.latest().pixelBuffer;
    ASSERT_TRUE(image);
    EXPECT_TRUE(looksLike(*image, 80, 120, red));
}

// A server without MIT-SHM (or one that refuses to attach this process's memory): ordinary
// buffers, the pixels copied out of GetImage replies, the same frames.
TEST(X11CaptureStreamWithoutSharedMemory, DeliversTheSameFramesInOrdinaryBuffers) {
    // MIT-SHM is disabled on this server, so the stream has to fall back to GetImage.
    testing::XvfbServer plain{800, 600, 24, {"-extension", "MIT-SHM"}};
    ASSERT_TRUE(plain.running());
    const auto connection = X11Connection::open(plain.display());
    // Confirms the extension really is absent before the fallback is relied on.
    ASSERT_FALSE(connection->hasShm());
    auto painted = X11PaintedWindow::create(plain.display(), {.x = 40, .y = 40, .width = 320, .height = 240,
                                                               .colours = {0xFF0000, 0x0000FF}});
    ASSERT_TRUE(painted);
    Recorder frames;
    X11CaptureStreamFactory factory({plain.display()});
    auto capture = factory.makeStream(windowSource(painted->id(), 40, 40, 320, 240), configurationFor(320, 240, 20),
                                      frames.frameHandler(), frames.stopHandler(), frames.sampleQueue());
    const auto started = startOf(*capture);
    ASSERT_FALSE(started) << descriptionOf(started);
    std::this_thread::sleep_for(500ms);
    bool done = false;
    capture->stop([&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        done = true;
    });
    EXPECT_TRUE(done);
    // 500 ms at 20 fps is about 10 ticks; 4 frames is a loose floor.
    EXPECT_GE(frames.frames(), 4u);
    const auto image = frames.latest().pixelBuffer;
    ASSERT_TRUE(image);
    // The pixels were copied into ordinary memory, the opposite of the shared-memory check in the
    // first test.
    EXPECT_EQ(image->externalMemory(), nullptr);
    EXPECT_TRUE(looksLike(*image, 80, 120, red));
    EXPECT_TRUE(looksLike(*image, 240, 120, blue));
}

TEST_F(X11CaptureStreamFixture, ACoveredWindowStillGivesItsOwnColours) {
    // Without Composite the stream reads what the screen shows, where the cover would appear, so
    // the test is skipped.
    if (!redirection->hasComposite()) GTEST_SKIP() << "no Composite on this server";
    auto painted = window({.x = 40, .y = 40, .width = 320, .height = 240, .colours = {0xFF0000, 0x0000FF}});
    // The 500x400 cover at the origin hides the whole of the window's area, 40 to 360 by 40 to
    // 280.
    auto cover = window({.x = 0, .y = 0, .width = 500, .height = 400, .colours = {0x00FF00}});
    cover->raise();
    auto capture = stream(windowSource(painted->id(), 40, 40, 320, 240), configurationFor(320, 240));
    ASSERT_FALSE(startOf(*capture));
    ASSERT_TRUE(recorder.waitForFrames(3));
    const auto image = recorder.latest().pixelBuffer;
    EXPECT_TRUE(looksLike(*image, 80, 120, red));
    EXPECT_TRUE(looksLike(*image, 240, 120, blue));
    // The screen shows the cover there.
    Recorder screenFrames;
    X11CaptureStreamFactory factory({xvfb.display()});
    auto screen = factory.makeStream(displaySource(800, 600), configurationFor(800, 600), screenFrames.frameHandler(),
                                     screenFrames.stopHandler(), screenFrames.sampleQueue());
    ASSERT_FALSE(startOf(*screen));
    ASSERT_TRUE(screenFrames.waitForFrames(2));
    // Screen point (200, 150) lies inside both the window and the cover; the cover is on top.
    EXPECT_TRUE(looksLike(*screenFrames.latest().pixelBuffer, 200, 150, green));
    stopAndWait(*screen);
    stopAndWait(*capture);
}

TEST_F(X11CaptureStreamFixture, HeldBuffersSkipFramesUntilReleased) {
    auto painted = window({.x = 40, .y = 40, .width = 200, .height = 200, .colours = {0xFF0000}});
    auto configuration = configurationFor(200, 200, 30);
    // Only two pooled buffers, and keepSamples() will hold both.
    configuration.queueDepth = 2;
    recorder.keepSamples();
    auto capture = stream(windowSource(painted->id(), 40, 40, 200, 200), configuration);
    ASSERT_FALSE(startOf(*capture));
    ASSERT_TRUE(recorder.waitForFrames(2));
    // 400 ms is about 12 ticks at 30 fps, every one of which must be skipped.
    std::this_thread::sleep_for(400ms);
    // Both buffers are held: nothing more arrives, and slots are skipped rather than buffers made.
    EXPECT_EQ(recorder.frames(), 2u);
    EXPECT_GT(capture->framesSkippedForBuffers(), 0);
    recorder.releaseKept();
    // Once released, the two buffers come back and frames resume; 8 in all means at least 6 more.
    EXPECT_TRUE(recorder.waitForFrames(8));
    stopAndWait(*capture);
    // Only two addresses were ever seen, so frames were skipped rather than buffers allocated.
    EXPECT_EQ(recorder.distinctBuffers(), 2u);
}

TEST_F(X11CaptureStreamFixture, AResizedWindowIsLetterboxedAtTheConfiguredSize) {
    auto painted = window({.x = 40, .y = 40, .width = 320, .height = 240, .colours = {0xFF0000, 0x0000FF}});
    auto capture = stream(windowSource(painted->id(), 40, 40, 320, 240), configurationFor(320, 240));
    ASSERT_FALSE(startOf(*capture));
    ASSERT_TRUE(recorder.waitForFrames(4));
    Editor editor(xvfb.display());
    // 320x120 is wider than the 4:3 output. The scale is min(320/320, 240/120) = 1, so the picture
    // keeps its size and is centred with (240 − 120) / 2 = 60 black rows above it.
    editor.resize(painted->id(), 320, 120);
    // Repainting after the resize fills the new size with the window's colours.
    painted->paint();
    // 320 x 120 fits as itself in rows 60 to 179, black above and below.
    const auto letterboxed = [](const PixelBuffer& frame) {
        return frame.width() == 320 && frame.height() == 240 && looksLike(frame, 80, 20, black) &&
               looksLike(frame, 80, 220, black) && looksLike(frame, 80, 120, red) && looksLike(frame, 240, 120, blue);
    };
    ASSERT_TRUE(recorder.waitForFrame(letterboxed));
    // Every pooled buffer, including those that held full frames, gets the border.
    const std::size_t seen = recorder.frames();
    // Six more frames cycle through the three pooled buffers at least twice, so buffers that last
    // held a full-height frame must also show the border.
    for (std::size_t more = 1; more <= 6; ++more) {
        ASSERT_TRUE(recorder.waitForFrames(seen + more));
        EXPECT_TRUE(letterboxed(*recorder.latest().pixelBuffer)) << "frame " << seen + more;
    }
    // Wider than the output's aspect: pillarboxed left and right.
    editor.resize(painted->id(), 120, 240);
    painted->paint();
    ASSERT_TRUE(recorder.waitForFrame([](const PixelBuffer& frame) {
        return looksLike(frame, 40, 120, black) && looksLike(frame, 280, 120, black) && looksLike(frame, 160, 120, red);
    }));
    stopAndWait(*capture);
    EXPECT_TRUE(recorder.stops().empty());
}

TEST_F(X11CaptureStreamFixture, AWindowThatGoesAwayStopsTheStreamOnceWithAClearError) {
    struct Case {
        const char* how;
        std::function<void(std::unique_ptr<X11PaintedWindow>&, Editor&)> remove;
        const char* description;
    };
    // Each message puts the window id in hex after "The window 0x" and ends with the case's own
    // text; for example, id 4194305 is written 400001.
    const Case cases[] = {
        {"destroyed", [](auto& painted, Editor&) { painted.reset(); }, " being captured was closed."},
        {"withdrawn", [](auto& painted, Editor& editor) { editor.unmap(painted->id()); },
         " being captured was hidden and not shown again."},
    };
    for (const auto& item : cases) {
        Recorder frames;
        auto painted = window({.x = 40, .y = 40, .width = 200, .height = 200, .colours = {0xFF0000}});
        const auto id = painted->id();
        // A 300 ms grace, so the withdrawn case stops well within the 5 s wait.
        X11CaptureStreamFactory factory({xvfb.display(), 300ms});
        auto capture = factory.makeStream(windowSource(id, 40, 40, 200, 200), configurationFor(200, 200),
                                          frames.frameHandler(), frames.stopHandler(), frames.sampleQueue());
        ASSERT_FALSE(startOf(*capture));
        ASSERT_TRUE(frames.waitForFrames(3)) << item.how;
        Editor editor(xvfb.display());
        item.remove(painted, editor);
        ASSERT_TRUE(frames.waitForStop()) << item.how;
        // Gives any second report or late frame 400 ms to show up before anything is counted.
        std::this_thread::sleep_for(400ms);
        const auto stops = frames.stops();
        ASSERT_EQ(stops.size(), 1u) << item.how;
        EXPECT_EQ(domainOf(stops[0]), errorDomain);
        std::ostringstream hex;
        hex << "The window 0x" << std::hex << id << item.description;
        EXPECT_EQ(descriptionOf(stops[0]), hex.str()) << item.how;
        EXPECT_EQ(fieldOf(stops[0], "windowId"), std::to_string(id)) << item.how;
        // No frame may reach the handler after the stop report.
        EXPECT_EQ(frames.frames(), frames.framesAtStop()) << item.how << ": frames after the stop report";
        // stop() after the stream stopped itself still completes with null and adds no second
        // report.
        stopAndWait(*capture);
        EXPECT_EQ(frames.stops().size(), 1u) << item.how;
    }
}

TEST_F(X11CaptureStreamFixture, AWindowHiddenBrieflyComesBackWithoutAStop) {
    auto painted = window({.x = 40, .y = 40, .width = 200, .height = 200, .colours = {0xFF0000}});
    // A 1500 ms grace, well above the 300 ms the window stays unmapped.
    auto capture = stream(windowSource(painted->id(), 40, 40, 200, 200), configurationFor(200, 200), 1500ms);
    ASSERT_FALSE(startOf(*capture));
    ASSERT_TRUE(recorder.waitForFrames(3));
    Editor editor(xvfb.display());
    editor.unmap(painted->id());
    std::this_thread::sleep_for(300ms);
    editor.map(painted->id());
    painted->paint();
    const std::size_t before = recorder.frames();
    // Five new frames must arrive after remapping, with no stop report at any point.
    EXPECT_TRUE(recorder.waitForFrames(before + 5));
    stopAndWait(*capture);
    EXPECT_TRUE(recorder.stops().empty());
}

TEST_F(X11CaptureStreamFixture, ADisplaySourceDeliversTheScreenWithoutExcludedWindows) {
    auto shown = window({.x = 40, .y = 40, .width = 200, .height = 200, .colours = {0xFF0000}});
    auto own = window({.x = 400, .y = 300, .width = 200, .height = 150, .colours = {0x0000FF}});
    // Half-size output: scaled, the window at (20, 20) and the excluded one at (200, 150).
    auto capture = stream(displaySource(800, 600, {own->id()}), configurationFor(400, 300));
    ASSERT_FALSE(startOf(*capture));
    ASSERT_TRUE(recorder.waitForFrames(3));
    const auto image = recorder.latest().pixelBuffer;
    EXPECT_EQ(image->width(), 400);
    EXPECT_EQ(image->height(), 300);
    // Output point (70, 70) is screen (140, 140), inside the red window. Point (250, 187) is
    // screen (500, 374), inside the excluded window's 400–600 by 300–450, so it must be black, not
    // blue.
    EXPECT_TRUE(looksLike(*image, 70, 70, red));
    EXPECT_TRUE(looksLike(*image, 250, 187, black));
    stopAndWait(*capture);
}

TEST_F(X11CaptureStreamFixture, StopCompletesAfterTheLastFrameAndDetachSilencesTheStream) {
    auto painted = window({.x = 40, .y = 40, .width = 200, .height = 200, .colours = {0xFF0000}});
    auto capture = stream(windowSource(painted->id(), 40, 40, 200, 200), configurationFor(200, 200, 60));
    ASSERT_FALSE(startOf(*capture));
    ASSERT_TRUE(recorder.waitForFrames(3));
    int completions = 0;
    std::size_t framesAtCompletion = 0;
    capture->stop([&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        ++completions;
        framesAtCompletion = recorder.frames();
    });
    // After 300 ms, the completion must have run exactly once and no frame may have arrived after
    // it.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(recorder.frames(), framesAtCompletion);
    // start() after stop() gives an error instead of restarting the stream.
    EXPECT_NE(descriptionOf(startOf(*capture)), "no error");  // a stopped stream does not start again

    // Detached: neither frames nor the stop report reach the handlers, even when the window goes.
    Recorder silent;
    X11CaptureStreamFactory factory({xvfb.display()});
    auto detached = factory.makeStream(windowSource(painted->id(), 40, 40, 200, 200), configurationFor(200, 200),
                                       silent.frameHandler(), silent.stopHandler(), silent.sampleQueue());
    ASSERT_FALSE(startOf(*detached));
    ASSERT_TRUE(silent.waitForFrames(2));
    // After detach, destroying the window must produce neither a stop report nor further frames.
    detached->detach();
    const std::size_t atDetach = silent.frames();
    painted.reset();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(silent.frames(), atDetach);
    EXPECT_TRUE(silent.stops().empty());
    // A detached stream still needs stop() to end its capture thread.
    stopAndWait(*detached);
}

TEST_F(X11CaptureStreamFixture, AStopFromInsideAHandlerOnTheCaptureThreadDoesNotDeadlock) {
    auto painted = window({.x = 40, .y = 40, .width = 200, .height = 200, .colours = {0xFF0000}});
    std::mutex lock;
    std::condition_variable changed;
    std::shared_ptr<CaptureStream> capture;
    int frames = 0;
    int completions = 0;
    const auto inlineQueue = std::make_shared<InlineTaskQueue>();
    X11CaptureStreamFactory factory({xvfb.display()});
    capture = factory.makeStream(
        windowSource(painted->id(), 40, 40, 200, 200), configurationFor(200, 200, 60),
        [&](const SampleBuffer&) {
            // Runs on the capture thread because the queue is inline. `capture` is copied under
            // the lock, and the lock is released before stop(), because the completion runs inside
            // stop() on this thread and takes the same lock.
            std::unique_lock guard(lock);
            ++frames;
            auto self = capture;
            guard.unlock();
            self->stop([&](std::exception_ptr) {
                std::lock_guard done(lock);
                ++completions;
                changed.notify_all();
            });
        },
        [](std::exception_ptr) {}, inlineQueue);  // delivered on the capture thread itself
    ASSERT_FALSE(startOf(*capture));
    std::unique_lock guard(lock);
    // Completion arriving proves that stop() returned on the capture thread without waiting on
    // itself.
    ASSERT_TRUE(changed.wait_for(guard, 5s, [&] { return completions > 0; }));
    guard.unlock();
    // At 60 fps another 200 ms would bring about 12 frames if capture went on; exactly one frame
    // and one completion are expected.
    std::this_thread::sleep_for(200ms);
    guard.lock();
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(completions, 1);
}

TEST_F(X11CaptureStreamFixture, DrawsTheCursorOnlyWhenAsked) {
    auto painted = window({.x = 40, .y = 40, .width = 200, .height = 200, .colours = {0xFF0000}});
    Editor editor(xvfb.display());
    editor.movePointer(140, 140);  // the window's middle
    const auto differsNearPointer = [](const PixelBuffer& frame) {
        int changed = 0;
        // A 32x32 square around output point (100, 100), which is where screen point (140, 140)
        // falls in a 200x200 window at (40, 40). Counts the pixels that are not close to red.
        for (int y = 84; y < 116; ++y) {
            for (int x = 84; x < 116; ++x) changed += !looksLike(frame, x, y, red);
        }
        return changed;
    };
    for (const bool showsCursor : {false, true}) {
        Recorder frames;
        auto configuration = configurationFor(200, 200);
        configuration.showsCursor = showsCursor;
        X11CaptureStreamFactory factory({xvfb.display()});
        auto capture = factory.makeStream(windowSource(painted->id(), 40, 40, 200, 200), configuration,
                                          frames.frameHandler(), frames.stopHandler(), frames.sampleQueue());
        ASSERT_FALSE(startOf(*capture));
        ASSERT_TRUE(frames.waitForFrames(3));
        const int changed = differsNearPointer(*frames.latest().pixelBuffer);
        if (showsCursor) {
            // More than 10 changed pixels means a cursor was drawn; with the cursor off, every
            // pixel must stay red.
            EXPECT_GT(changed, 10) << "no cursor drawn";
        } else {
            EXPECT_EQ(changed, 0);
        }
        stopAndWait(*capture);
    }
}

TEST_F(X11CaptureStreamFixture, StartFailsClearlyForWhatCannotBeCaptured) {
    auto painted = window({.x = 40, .y = 40, .width = 200, .height = 200, .colours = {0xFF0000}});
    struct Case {
        const char* name;
        ResolvedCaptureSource source;
        std::string display;
        PixelFormat pixelFormat;
        std::string expected;
    };
    std::ostringstream missing;
    // An id 77 above the painted window's stands for a window the server does not have.
    missing << "The window 0x" << std::hex << painted->id() + 77 << " does not exist.";
    const Case cases[] = {
        {"missing window", windowSource(painted->id() + 77, 0, 0, 200, 200), xvfb.display(), PixelFormat::bgra,
         missing.str()},
        {"area off the screen", [] {
             auto source = displaySource(200, 200);
             // An x of 5000 on an 800-wide screen puts the whole area off the screen.
             source.filter.frame.x = 5000;
             return source;
         }(), xvfb.display(), PixelFormat::bgra, "The source lies outside the screen."},
        {"no server", windowSource(painted->id(), 0, 0, 200, 200), ":4095", PixelFormat::bgra,
         "The X server connection failed or was closed."},
        {"pixel format", windowSource(painted->id(), 0, 0, 200, 200), xvfb.display(), PixelFormat::rgba,
         "The X11 capture stream delivers BGRA frames only."},
    };
    for (const auto& item : cases) {
        auto configuration = configurationFor(200, 200);
        configuration.pixelFormat = item.pixelFormat;
        X11CaptureStreamFactory factory({item.display});
        auto capture = factory.makeStream(item.source, configuration, recorder.frameHandler(), recorder.stopHandler(),
                                          recorder.sampleQueue());
        const auto error = startOf(*capture);
        EXPECT_EQ(descriptionOf(error), item.expected) << item.name;
        EXPECT_EQ(domainOf(error), errorDomain) << item.name;
        // Streams that failed to start still accept stop() and run its completion.
        stopAndWait(*capture);
    }
    // No case delivered a frame or made a stop report.
    EXPECT_EQ(recorder.frames(), 0u);
    EXPECT_TRUE(recorder.stops().empty());
    X11CaptureStreamFactory factory({xvfb.display()});
    // Window id 0 is refused by the factory itself, by throwing, before any start.
    EXPECT_THROW(factory.makeStream(windowSource(0, 0, 0, 200, 200), configurationFor(200, 200),
                                    recorder.frameHandler(), recorder.stopHandler(), recorder.sampleQueue()),
                 PlatformError);
}

// The X11 stream under the contract every capture stream keeps: a painted window on a server of
// its own, frames counted as the stream submits them, the source ended by destroying the window.
class X11StreamDriver {
public:
    std::shared_ptr<CaptureStream> make(const CaptureStreamConfiguration& configuration,
                                        CaptureStreamFactory::FrameHandler onFrame,
                                        CaptureStreamFactory::StopHandler onStop, std::weak_ptr<TaskQueue> queue) {
        // make() throws when the server could not create the window, rather than passing an id
        // that was never made.
        if (!window_) throw std::runtime_error("the window to capture was not made");
        return makeFor(window_->id(), configuration, std::move(onFrame), std::move(onStop), std::move(queue));
    }
    std::shared_ptr<CaptureStream> makeUnstartable(const CaptureStreamConfiguration& configuration,
                                                   CaptureStreamFactory::FrameHandler onFrame,
                                                   CaptureStreamFactory::StopHandler onStop,
                                                   std::weak_ptr<TaskQueue> queue) {
        // The window's id plus 77, or 77 when no window was made, so that start() fails on a
        // missing window.
        const auto missing = window_ ? window_->id() + 77 : 77;
        return makeFor(missing, configuration, std::move(onFrame), std::move(onStop), std::move(queue));
    }
    // Polls framesSubmitted every 5 ms until `count` more samples have been submitted or 5 s pass,
    // counting at the stream rather than at a handler.
    bool produce(CaptureStream& stream, int count) {
        const auto& capture = dynamic_cast<const X11CaptureStream&>(stream);
        const std::int64_t target = capture.framesSubmitted() + count;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (capture.framesSubmitted() < target && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return capture.framesSubmitted() >= target;
    }
    // A running stream produces frames by itself, so offering frames is only a wait of the quiet
    // period.
    void offerFrames(CaptureStream&) { std::this_thread::sleep_for(quietPeriod()); }
    // Destroying the window ends the source, and the stream reports that through its stop handler.
    void endSource(CaptureStream&) { window_.reset(); }
    std::chrono::milliseconds quietPeriod() const { return 300ms; }

private:
    std::shared_ptr<CaptureStream> makeFor(xcb_window_t window, const CaptureStreamConfiguration& configuration,
                                           CaptureStreamFactory::FrameHandler onFrame,
                                           CaptureStreamFactory::StopHandler onStop, std::weak_ptr<TaskQueue> queue) {
        X11CaptureStreamFactory factory({xvfb_.display()});
        return factory.makeStream(windowSource(window, 40, 40, 200, 200), configuration, std::move(onFrame),
                                  std::move(onStop), std::move(queue));
    }

    // Members are built in declaration order (server, then the redirecting connection, then the
    // window), matching the fixture's order.
    testing::XvfbServer xvfb_{640, 480, 24};
    // Redirection on before the window is drawn, as the catalog's connection does.
    std::unique_ptr<X11Connection> redirection_ = X11Connection::open(xvfb_.display());
    std::unique_ptr<X11PaintedWindow> window_ = X11PaintedWindow::create(
        xvfb_.display(), {.x = 40, .y = 40, .width = 200, .height = 200, .colours = {0xFF0000}});
};

INSTANTIATE_TYPED_TEST_SUITE_P(X11, CaptureStreamContract, ::testing::Types<X11StreamDriver>);

TEST(X11CaptureStreamServerLoss, ALostConnectionStopsTheStreamOnce) {
    std::signal(SIGPIPE, SIG_IGN);  // as the helper does: writes to a dead server must not kill the process
    auto xvfb = std::make_unique<testing::XvfbServer>(640, 480);
    ASSERT_TRUE(xvfb->running());
    Recorder recorder;
    X11CaptureStreamFactory factory({xvfb->display()});
    auto capture = factory.makeStream(displaySource(640, 480), configurationFor(640, 480), recorder.frameHandler(),
                                      recorder.stopHandler(), recorder.sampleQueue());
    ASSERT_FALSE(startOf(*capture));
    ASSERT_TRUE(recorder.waitForFrames(3));
    // Destroying the server object ends the server under the running stream.
    xvfb.reset();
    ASSERT_TRUE(recorder.waitForStop());
    std::this_thread::sleep_for(200ms);
    const auto stops = recorder.stops();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(descriptionOf(stops[0]), "The connection to the X server broke during capture.");
    // A display source's report carries displayId, here "1" from displaySource, where a window's
    // report carries windowId.
    EXPECT_EQ(fieldOf(stops[0], "displayId"), "1");
    bool done = false;
    // stop() after the broken connection still completes and adds no second report.
    capture->stop([&](std::exception_ptr) { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(recorder.stops().size(), 1u);
}

TEST(X11CaptureStreamServerLoss, StopReturnsWhenTheServerStopsAnswering) {
    std::signal(SIGPIPE, SIG_IGN);
    // A server of our own, so the test can freeze it by its pid.
    testing::ChildProcess server({.arguments = {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "320x240x24",
                                                "-nolisten", "tcp"},
                                  .pipeStdin = false});
    const auto number = server.readStdoutLine(10s);
    ASSERT_TRUE(number);
    Recorder recorder;
    X11CaptureStreamFactory factory({":" + *number});
    auto capture = factory.makeStream(displaySource(320, 240), configurationFor(320, 240), recorder.frameHandler(),
                                      recorder.stopHandler(), recorder.sampleQueue());
    ASSERT_FALSE(startOf(*capture));
    ASSERT_TRUE(recorder.waitForFrames(3));
    // SIGSTOP freezes the server without closing its socket, so requests go unanswered rather than
    // failing.
    server.kill(SIGSTOP);
    std::this_thread::sleep_for(100ms);
    // stop() runs on another thread so that a hang shows up as the 15 s wait running out, leaving
    // ample room over the stream's 2 s cutoff.
    auto stopping = std::async(std::launch::async, [&] {
        bool done = false;
        capture->stop([&](std::exception_ptr) { done = true; });
        return done;
    });
    const bool returned = stopping.wait_for(15s) == std::future_status::ready;
    // The server is resumed whether or not stop() returned, before any check can end the test.
    server.kill(SIGCONT);
    EXPECT_TRUE(returned) << "stop() waited on a frozen server";
    EXPECT_TRUE(stopping.get());
    // stop() makes no stop report, even when it had to cut the connection.
    EXPECT_TRUE(recorder.stops().empty());
}

}  // namespace
}  // namespace halvex::x11
