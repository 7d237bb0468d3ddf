// halvex-demo-window: an X11 window that animates a scrolling candlestick chart, so recording can be
// shown and tested on a machine with no applications (a bare Xvfb). It draws with core X requests
// only (filled rectangles and lines), which costs the X server little at 30 frames per second.
//
//   halvex-demo-window [--title TEXT] [--class NAME] [--width N] [--height N] [--fps N] [--seconds N]
//
// Prints the window id in decimal on standard output once the window is mapped, then animates until
// --seconds have passed (0: until killed) or the X connection breaks.
#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/support/x11/X11WindowProperties.h"
#include "core/support/x11/XcbPointer.h"

namespace {

// Set to 1 by the SIGTERM and SIGINT handlers; the frame loop checks it before each frame, so a
// signal ends the run after the frame being drawn at that moment.
volatile std::sig_atomic_t stopRequested = 0;

struct Options {
    std::string title = "Halvex demo chart";
    std::string windowClass = "halvex-demo-window";
    int width = 1280;
    int height = 720;
    int fps = 30;
    double seconds = 0;
};

Options parse(int argc, char** argv) {
    Options options;
    // Arguments are read as option/value pairs. A trailing option with no value is ignored, and an
    // unknown option also skips the word after it. A value that is not a number parses as 0, so
    // width and height fall back to their floor of 64.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--title") options.title = value;
        else if (option == "--class") options.windowClass = value;
        else if (option == "--width") options.width = std::max(64, std::atoi(value.c_str()));
        else if (option == "--height") options.height = std::max(64, std::atoi(value.c_str()));
        else if (option == "--fps") options.fps = std::max(1, std::min(120, std::atoi(value.c_str())));
        else if (option == "--seconds") options.seconds = std::atof(value.c_str());
    }
    return options;
}

// A deterministic random walk of candle closes.
std::vector<double> makePrices(std::size_t count) {
    std::vector<double> prices(count);
    // Both the start price and the fixed seed are constant, so every run and every frame sees the
    // same series.
    double price = 5000;
    std::uint32_t state = 12345;
    for (auto& value : prices) {
        // Unsigned arithmetic wraps modulo 2^32, which is what this linear congruential step
        // relies on.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a fraction in [0, 1). Subtracting 0.5 and scaling
        // by 6 makes each step fall in [-3, 3).
        price += (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 6.0;
        value = price;
    }
    return prices;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    // The lambdas capture nothing, so they convert to the plain function pointers that std::signal
    // needs.
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "halvex-demo-window: cannot open the X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb_connect wrote the screen number from the display name into screenNumber; this advances
    // the root iterator to that screen.
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;

    const xcb_window_t window = xcb_generate_id(connection);
    // Values must follow the bit order of the mask used below: back pixel first, then the event
    // mask.
    const std::uint32_t values[] = {0x131722, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                      static_cast<std::uint16_t>(options.width), static_cast<std::uint16_t>(options.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    using namespace halvex::x11;
    setTextProperty(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, options.title);
    // Besides the legacy WM_NAME, the title is also stored as the UTF-8 _NET_WM_NAME.
    setTextProperty(connection, window, internAtom(connection, "_NET_WM_NAME"), internAtom(connection, "UTF8_STRING"),
                    options.title);
    setWindowClass(connection, window, options.windowClass, options.windowClass);
    setWindowProcessId(connection, window, static_cast<std::uint32_t>(::getpid()));
    xcb_map_window(connection, window);

    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    // Flushing sends the create, property and map requests before the id is printed, so a reader
    // of stdout can look the window up right away.
    xcb_flush(connection);
    std::printf("%u\n", window);
    std::fflush(stdout);

    const auto prices = makePrices(4096);
    const int candleWidth = 9;
    // Two extra candles cover the partial column at the right edge. For example, 1280 / 9 + 2
    // gives 144 candles.
    const int candles = options.width / candleWidth + 2;
    const auto setColor = [&](std::uint32_t rgb) {
        xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &rgb);
    };
    const auto started = std::chrono::steady_clock::now();
    const auto frameInterval = std::chrono::duration<double>(1.0 / options.fps);
    for (std::int64_t frame = 0; !stopRequested; ++frame) {
        // Each deadline is measured from the start time rather than from the previous frame, so
        // sleep overshoot does not build up. If a frame runs late, the next sleep_until returns at
        // once.
        const auto deadline = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameInterval * frame);
        std::this_thread::sleep_until(deadline);
        // The time limit is checked after sleeping, and only when seconds is positive.
        if (options.seconds > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >= options.seconds) {
            break;
        }
        // Pending events are taken and discarded until none remain. Every frame repaints the whole
        // window, so Expose needs no handling.
        while (xcbOwned(xcb_poll_for_event(connection))) {}
        if (xcb_connection_has_error(connection)) return 1;

        // Scroll one candle every 8 frames; the last candle's close moves every frame.
        const std::size_t first = static_cast<std::size_t>(frame / 8) % (prices.size() - candles - 1);
        double low = 1e9, high = -1e9;
        // The ±4 padding keeps the extreme candles off the top and bottom margins. With 144
        // candles the window index is below 4096 - 145 = 3951, so the highest index read is 3950 +
        // 143 = 4093.
        for (int i = 0; i < candles; ++i) {
            low = std::min(low, prices[first + i] - 4);
            high = std::max(high, prices[first + i] + 4);
        }
        // Clamping the span to at least 1 keeps yOf from dividing by zero.
        const double span = std::max(1.0, high - low);
        const auto yOf = [&](double price) {
            // Price high maps to y = 20 and price low maps to height - 20. At height 720 these are
            // 20 and 700.
            return static_cast<std::int16_t>((high - price) / span * (options.height - 40) + 20);
        };
        // Filling the whole window each frame erases the previous frame.
        setColor(0x131722);
        const xcb_rectangle_t background{0, 0, static_cast<std::uint16_t>(options.width),
                                         static_cast<std::uint16_t>(options.height)};
        xcb_poly_fill_rectangle(connection, window, gc, 1, &background);
        setColor(0x2a2e39);
        std::vector<xcb_segment_t> grid;
        // With a width of 1280, vertical lines sit at x = 0, 120, …, 1200, which makes 11 lines.
        for (int x = 0; x < options.width; x += 120) {
            grid.push_back({static_cast<std::int16_t>(x), 0, static_cast<std::int16_t>(x),
                            static_cast<std::int16_t>(options.height)});
        }
        for (int y = 0; y < options.height; y += 80) {
            grid.push_back({0, static_cast<std::int16_t>(y), static_cast<std::int16_t>(options.width),
                            static_cast<std::int16_t>(y)});
        }
        xcb_poly_segment(connection, window, gc, static_cast<std::uint32_t>(grid.size()), grid.data());
        std::vector<xcb_rectangle_t> up, down;
        // Each candle's open is the previous close, so drawing starts at i = 1. Candle i sits at x
        // = 9i and is 7 pixels wide, which leaves a 2-pixel gap between candles.
        for (int i = 1; i < candles; ++i) {
            const double open = prices[first + i - 1];
            double close = prices[first + i];
            // The sine adds up to ±2 to the newest close, at 0.3 radians per frame.
            if (i == candles - 1) close += std::sin(frame * 0.3) * 2.0;
            const std::int16_t top = std::min(yOf(open), yOf(close));
            const std::int16_t bottom = std::max(yOf(open), yOf(close));
            // The body is at least 1 pixel high, so a flat candle still shows.
            const xcb_rectangle_t body{static_cast<std::int16_t>(i * candleWidth), top, candleWidth - 2,
                                       static_cast<std::uint16_t>(std::max(1, bottom - top))};
            (close >= open ? up : down).push_back(body);
        }
        // Splitting the bodies by direction lets each colour go out as one request, with one GC
        // change per colour.
        setColor(0x26a69a);
        xcb_poly_fill_rectangle(connection, window, gc, static_cast<std::uint32_t>(up.size()), up.data());
        setColor(0xef5350);
        xcb_poly_fill_rectangle(connection, window, gc, static_cast<std::uint32_t>(down.size()), down.data());
        // A position line with its entry badge at a fixed price level of the visible range.
        const std::int16_t entryY = yOf(low + span * 0.4);
        // The entry level is 40% of the way up the padded visible range, so it moves with the
        // chart's scale.
        setColor(0x2962ff);
        const xcb_segment_t positionLine{0, entryY, static_cast<std::int16_t>(options.width), entryY};
        xcb_poly_segment(connection, window, gc, 1, &positionLine);
        // The badge is 18 pixels high and starts 9 above entryY, which centres it on the line.
        const xcb_rectangle_t badge{20, static_cast<std::int16_t>(entryY - 9), 60, 18};
        xcb_poly_fill_rectangle(connection, window, gc, 1, &badge);
        // A flush per frame sends that frame's drawing at once instead of leaving it in the client
        // buffer.
        xcb_flush(connection);
    }
    // Reached on a signal or when the time limit ends; a broken connection has already returned 1
    // inside the loop.
    xcb_disconnect(connection);
    return 0;
}
