// A real file system of 1 MiB in a scratch folder, for tests of what a full or small disk does; skipped
// where the system lets no test mount one.
#pragma once

#include "TexFixtures.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

namespace testsupport {

template <class Base = ::testing::Test> class TOnSmallFileSystem : public Base {
protected:
    void SetUp() override {
        if (mount("quarnel", Dir.Path().c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a small file system here";
        Mounted = true;
    }
    void TearDown() override {
        if (Mounted)
            umount(Dir.Path().c_str());
    }
    TScratchDir Dir;
    bool Mounted = false;
};

} // namespace testsupport
