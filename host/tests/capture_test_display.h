/*
 * Looks for a free display number from 150 up, skipping any number that already has a socket or
 * lock file in /tmp. Spawns Xvfb there with one 1280x800 24-bit screen and TCP listening turned
 * off. Waits up to 100 × 50 ms for the socket to appear, then sets DISPLAY for the whole process.
 * TearDown stops only a server this object started.
 */
#pragma once
// Test support: an X display for tests that need one. Uses DISPLAY when set, otherwise
// starts a private Xvfb for the test program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

class XDisplayEnvironment : public testing::Environment {
public:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        // With DISPLAY already set, nothing is spawned and pid_ stays 0, so TearDown does nothing.
        if (d && *d) return;
        int n = 150;
        while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
               std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            n++;
        std::string display = ":" + std::to_string(n);
        const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr};
        ASSERT_EQ(posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        for (int i = 0; i < 100 && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // DISPLAY is set even if the socket never appeared within the wait.
        setenv("DISPLAY", display.c_str(), 1);
    }
    void TearDown() override {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Reaps the server so it does not linger as a zombie.
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = 0;
};
