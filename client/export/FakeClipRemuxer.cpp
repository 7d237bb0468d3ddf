/*
 * Records each plan and output path it is asked to remux and returns the result a test scripted,
 * writing no file.
 */
#include "client/export/FakeClipRemuxer.h"

namespace halvex::client {

ClipRemuxResult FakeClipRemuxer::remux(const ClipPlan& plan, const std::string& outputPath) {
    plans.push_back(plan);
    outputPaths.push_back(outputPath);
    return scriptedResult;
}

}  // namespace halvex::client
