#include <gtest/gtest.h>
#include <unistd.h>

#include "core/sources/SourcePlatformContract.h"
#include "core/sources/x11/X11SourcePlatform.h"
#include "core/support/x11/X11PaintedWindow.h"
#include "tests/support/XvfbServer.h"

namespace halvex::x11 {
namespace {

// The X11 platform under the contract every source platform keeps: a server of its own with a
// visible window of this process and an unmapped one, drawn after the platform's first listing
// turned Composite redirection on.
class X11PlatformDriver {
public:
    std::shared_ptr<SourcePlatform> make() { return platform_; }
    SourceScene scene() const {
        if (!visible_ || !hidden_) throw std::runtime_error("the windows to list were not made");
        return {visible_->id(), "Chart", {40, 60, 400, 300}, static_cast<std::int32_t>(::getpid()), hidden_->id()};
    }
    void closeVisibleWindow() { visible_.reset(); }
    std::shared_ptr<SourcePlatform> makeUnreachable() { return X11SourcePlatform::create(":4095"); }

private:
    std::unique_ptr<X11PaintedWindow> window(X11PaintedWindow::Options options) {
        options.className = "Charts";
        options.processId = static_cast<std::uint32_t>(::getpid());
        return X11PaintedWindow::create(xvfb_.display(), options);
    }

    testing::XvfbServer xvfb_{1024, 768, 24};
    std::shared_ptr<X11SourcePlatform> platform_ = X11SourcePlatform::create(xvfb_.display());
    bool redirected_ = platform_->readsCoveredWindows();
    std::unique_ptr<X11PaintedWindow> visible_ =
        window({.x = 40, .y = 60, .width = 400, .height = 300, .title = "Chart", .colours = {0xFF0000}});
    std::unique_ptr<X11PaintedWindow> hidden_ =
        window({.width = 300, .height = 200, .title = "Hidden", .mapped = false});
};

INSTANTIATE_TYPED_TEST_SUITE_P(X11, SourcePlatformContract, ::testing::Types<X11PlatformDriver>);

}  // namespace
}  // namespace halvex::x11
