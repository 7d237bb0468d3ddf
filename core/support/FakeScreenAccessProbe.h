#pragma once

#include "core/support/ScreenAccessProbe.h"

namespace halvex {

// A probe that answers what it was given; for tests.
class FakeScreenAccessProbe : public ScreenAccessProbe {
public:
    explicit FakeScreenAccessProbe(DisplayAccess access) : access_(access) {}
    DisplayAccess probe() override {
        ++calls;
        return access_;
    }
    int calls = 0;

private:
    DisplayAccess access_;
};

}  // namespace halvex
