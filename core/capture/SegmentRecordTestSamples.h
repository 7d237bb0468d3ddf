#pragma once

#include <string>

#include "core/capture/SegmentRecord.h"

namespace halvex::testing {

// A 1280 x 720 media segment `id` of writer 1 from `start` to `end` (epoch seconds), in the capture
// folder "capture-7" under `outputDirectory`.
inline SegmentRecord segmentSample(const std::string& id, double start, double end,
                                   const std::string& outputDirectory = "/out") {
    SegmentRecord record;
    record.id = id;
    record.path = outputDirectory + "/segments/capture-7/" + id + ".m4s";
    record.initializationPath = outputDirectory + "/segments/capture-7/init-001.mp4";
    record.startedAt = start;
    record.endedAt = end;
    record.durationSeconds = end - start;
    record.width = 1280;
    record.height = 720;
    record.byteCount = 1000;
    return record;
}

}  // namespace halvex::testing
