// A made-up display from its text, for the tests that write one of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kit/core/pacing/fake_refresh.h"

namespace pacing {

inline kit::FakeDisplay DisplayOf(const std::string& text) {
    kit::FakeDisplay d;
    std::string why;
    EXPECT_TRUE(kit::ParseFakeDisplay(text, "", "the text", &d, &why)) << why;
    return d;
}

}  // namespace pacing
