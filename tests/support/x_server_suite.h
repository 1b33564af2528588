// A test suite that shares one X server, 1280 x 1024 with the test's own window manager:
// started before the suite's first case and stopped after its last. Its cases are skipped
// when Xvfb is not installed; a case's own SetUp calls this one first and returns when
// IsSkipped().
#pragma once

#include <gtest/gtest.h>

#include "support/x_server.h"

namespace fe {

class XServerSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { x_ = XServer::start(1280, 1024).release(); }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override {
        if (!x_) GTEST_SKIP() << "Xvfb is not installed";
    }

    static inline XServer *x_ = nullptr;
};

}  // namespace fe
