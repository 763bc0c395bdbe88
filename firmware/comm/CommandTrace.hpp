#pragma once
// The debug trace line of one service request: the request's first 29
// characters and the answer, with every secret they carry (passwords, login
// stamps, service and release codes, the setup image, setup parameters that
// hold codes and passwords) written as "***", so that "simu.log" never
// holds one.

#include <cstddef>
#include <string>

class CommandTrace {
public:
    static constexpr std::size_t kRequestChars = 29;
    static constexpr const char* kMask = "***";

    static void Build(const char* request, const char* answer, std::size_t answerLength, std::string& requestText,
                      std::string& answerText);

    // True when a setup parameter name of a request ("REL_CODE",
    // "rel_codeX" …) finds a parameter that holds a code or password: the
    // setup compares names over 8 characters.
    static bool IsSecretParameter(const char* name, std::size_t length);
};
