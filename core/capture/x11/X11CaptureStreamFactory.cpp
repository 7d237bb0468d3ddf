/*
 * Checks a resolved source and its handlers before building an unstarted X11CaptureStream with the
 * factory's own options. Anything refused here throws PlatformError in the factory's error domain;
 * whether the window or display really exists is left to start().
 */
#include "core/capture/x11/X11CaptureStreamFactory.h"

#include "core/support/PlatformError.h"
#include "core/support/x11/X11Connection.h"

namespace halvex::x11 {

std::shared_ptr<CaptureStream> X11CaptureStreamFactory::makeStream(const ResolvedCaptureSource& source,
                                                                   const CaptureStreamConfiguration& configuration,
                                                                   FrameHandler onFrame, StopHandler onStop,
                                                                   std::weak_ptr<TaskQueue> sampleQueue) {
    const auto& filter = source.filter;
    if (filter.kind == CaptureContentFilter::Kind::window && filter.windowId == 0) {
        throw PlatformError(errorDomain, 0, "The capture source names no window.").withField("sourceId", source.source.id);
    }
    if (filter.kind == CaptureContentFilter::Kind::display && (filter.frame.width < 1 || filter.frame.height < 1)) {
        throw PlatformError(errorDomain, 0, "The capture source names no display area.").withField("sourceId", source.source.id);
    }
    // This error carries no sourceId field, unlike the two above. An empty stop handler is
    // accepted; only the frame handler and a live sample queue are required.
    if (!onFrame || sampleQueue.expired()) {
        throw PlatformError(errorDomain, 0, "A capture stream needs a frame handler and a sample queue.");
    }
    return std::make_shared<X11CaptureStream>(options_, source, configuration, std::move(onFrame), std::move(onStop),
                                              std::move(sampleQueue));
}

}  // namespace halvex::x11
