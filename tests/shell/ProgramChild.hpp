#pragma once
// Runs varentide-sim as a child process for the program tests: its output
// into a file, bounded waits for its end and for a text in its output, and
// the service socket's question asked until the firmware answers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ServiceClient.hpp"

extern char** environ;

namespace programtest {

struct Child {
    pid_t pid = -1;
    std::filesystem::path output;
};

// The argument vector of a start: the program, the arguments, the end mark.
// It points into both strings given, which must outlive it.
inline std::vector<char*> ArgumentVector(std::string& program, std::vector<std::string>& args) {
    std::vector<char*> argv{program.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// `program` (VT_SIM_PATH when empty) is started in the folder `from` (this
// process's when empty), where a relative program path is found.
inline Child Start(const std::vector<std::string>& args, const std::filesystem::path& output, std::string program = {},
                   const std::filesystem::path& from = {}) {
    if (program.empty()) program = VT_SIM_PATH;
    std::vector<std::string> copy = args;
    std::vector<char*> argv = ArgumentVector(program, copy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!from.empty()) posix_spawn_file_actions_addchdir_np(&actions, from.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Child child{-1, output};
    EXPECT_EQ(posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The exit code; -1 for an end by signal, -2 when the test's own guard
// against a hang (`seconds`) killed it. The guard leaves a sanitizer build
// on a loaded machine the time its start and teardown take there.
inline int WaitExit(pid_t pid, int seconds = 30) {
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool WaitForText(const std::filesystem::path& path, const std::string& text, int seconds = 30) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (Slurp(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// One request and its answer ("<none>" when none came within the limit).
inline std::string Ask(ServiceClient& client, const std::string& request,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    EXPECT_TRUE(client.Send(request));
    return client.Read(limit).value_or("<none>");
}

// Asks until the answer is `expected` (the firmware creates its
// communication and builds its instant values while it starts, which waits
// for the device GUI; a request before that gets no answer); the last
// answer. A quick answer that is not the expected one is asked again after
// a pause, for thirty seconds however fast the program answers.
// A request given up may still be answered late, and once one request has
// been answered every later one is: "CPUID" (answered "04K75", which no
// request asked for here gives) is asked then, and the answers up to its own
// are read and dropped, so that the caller's next request gets its own.
inline std::string AskUntil(ServiceClient& client, const std::string& request, const std::string& expected) {
    std::string answer;
    bool answered = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; answer != expected && (i == 0 || std::chrono::steady_clock::now() < until); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!client.Send(request)) break;
        const std::optional<std::string> got = client.Read(std::chrono::milliseconds(100));
        answered = answered || got.has_value();
        answer = got.value_or("");
    }
    if (answered && client.Send("CPUID")) {
        for (std::optional<std::string> late; (late = client.Read(std::chrono::seconds(20))) && *late != "04K75";) {
        }
    }
    return answer;
}

}  // namespace programtest
