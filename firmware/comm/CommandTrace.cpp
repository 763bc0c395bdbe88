/*
 * Turns a service request and its answer into the two texts of a trace line, with the mask in
 * place of whatever must stay out of the trace. Build finds the command through the interpreter's
 * own table and lets its name decide which text is masked and from where. For "R" and "W" the
 * parameter name decides too, through IsSecretParameter. No state is kept between calls.
 */
#include "firmware/comm/CommandTrace.hpp"

#include <cstring>
#include <string_view>

#include "firmware/comm/CCmdInterpreter.hpp"

namespace {

// Entries must be upper case, because IsSecretParameter folds only the request's name before it
// compares.
constexpr const char* kSecretParameters[] = {"REL_CODE", "GW_CODE",  "WEB_USER", "WEB_PASS",
                                             "TA_USER",  "TA_PASSW", "TA_PIN"};
// The user-management sub-commands in their matching order.
constexpr const char* kUserSubCommands[] = {"R",   "S",   "I",   "O",   "C",   "X",   "V",   "MAX", "PR0",
                                            "PR1", "PR2", "PR3", "PR4", "PW0", "PW1", "PW2", "PW3", "PW4"};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text up to and including the n-th ";" (n >= 1), then the mask; the
// text itself when it has fewer separators.
std::string KeepFields(std::string_view text, int n) {
    // With n = 2, "REL_CODE;1;77" becomes "REL_CODE;1;***"; the mask is added even when nothing
    // follows the n-th separator.
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = text.find(';', at);
        if (at == std::string_view::npos) return std::string(text);
        ++at;
    }
    return std::string(text.substr(0, at)) + CommandTrace::kMask;
}

std::string MaskedUnlessEmpty(std::string_view kept, std::string_view rest) {
    return std::string(kept) + (rest.empty() ? "" : CommandTrace::kMask);
}

}  // namespace

bool CommandTrace::IsSecretParameter(const char* name, std::size_t length) {
    for (const char* secret : kSecretParameters) {
        bool same = true;
        // "rel_codeX" matches REL_CODE because the ninth character is not compared, while
        // "TA_PINX" fails at the seventh, where the shorter entry has already ended.
        for (std::size_t i = 0; i < 8 && same; ++i) {
            const char a = i < length ? Upper(name[i]) : '\0';
            same = a == secret[i];
            if (secret[i] == '\0') break;
        }
        if (same) return true;
    }
    return false;
}

void CommandTrace::Build(const char* request, const char* answer, std::size_t answerLength, std::string& requestText,
                         std::string& answerText) {
    const std::string_view whole(request);
    const std::string_view answerView(answer, std::strlen(answer) < answerLength ? std::strlen(answer) : answerLength);
    std::string maskedRequest(whole);
    std::string maskedAnswer(answerView);

    std::size_t nameLength = 0;
    const CCmdInterpreter::TCmdEntry* entry = CCmdInterpreter::FindEntry(request, &nameLength);
    const std::string_view name = whole.substr(0, nameLength);
    const std::string_view params = whole.substr(nameLength);
    const std::string status = answerView.substr(0, 1).empty() ? "" : std::string(answerView.substr(0, 1));
    // An answer "0abc" becomes "0***"; a bare "9" stays "9", so the trace still shows that nothing
    // followed the status.
    const std::string statusOnly = status + (answerView.size() > 1 ? kMask : "");

    if (entry != nullptr) {
        if (name == "SL") {
            // The sub-command stays readable: "SLPW1abc" becomes "SLPW1***". Without a match this
            // stays empty, and everything behind "SL" is masked.
            std::string_view sub;
            for (const char* candidate : kUserSubCommands) {
                if (params.starts_with(candidate)) {
                    sub = params.substr(0, std::strlen(candidate));
                    break;
                }
            }
            maskedRequest = std::string(name) + MaskedUnlessEmpty(sub, params.substr(sub.size()));
            maskedAnswer = statusOnly;
        } else if (name == "CC") {
            maskedRequest = MaskedUnlessEmpty(name, params);
            maskedAnswer = statusOnly;
        } else if (name == "KPR") {
            maskedRequest = std::string(name) + KeepFields(params, 1);
        } else if (name == "DEFAULT" || name == "V" || name == "PX") {
            maskedRequest = MaskedUnlessEmpty(name, params);
        } else if (name == "SRF" || name == "SRN") {
            maskedAnswer = std::string(answerView.substr(0, 2)) + (answerView.size() > 2 ? kMask : "");
        } else if (name == "SWF" || name == "SWN" || name == "SWL") {
            maskedRequest = std::string(name) + KeepFields(params, 2);
        } else if (name == "R" || name == "W") {
            const std::size_t end = params.find(';');
            const std::string_view parameter = params.substr(0, end);
            if (IsSecretParameter(parameter.data(), parameter.size())) {
                // A write carries the value in its request, a read gets it in the answer, so each
                // masks a different text.
                if (name == "W")
                    maskedRequest = std::string(name) + KeepFields(params, 2);
                else
                    maskedAnswer = statusOnly;
            }
        }
    }
    // Cut only after masking: a request shortened earlier could lose a separator that KeepFields
    // counts, and would then come back unmasked.
    requestText = maskedRequest.substr(0, kRequestChars);
    answerText = maskedAnswer;
}
