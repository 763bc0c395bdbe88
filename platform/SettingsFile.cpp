/*
 * Looks up and changes single entries of an INI-style text file, holding only its path between
 * calls. The integer and boolean methods are thin layers over ReadText and WriteText, which do the
 * file work. Both recognise lines through SectionOf and EntryOf and compare names through
 * SameNoCase, so the writer finds entries by the same rules as the reader. A write loads all
 * lines, changes or inserts one, and puts the whole text in a temporary file that is then renamed
 * over the old one.
 */
#include "platform/SettingsFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Log.hpp"

namespace platform {
namespace {

// Returns a view into the caller's text, so that text must outlive the result. The casts matter
// because isspace is undefined for negative char values, which bytes above 0x7F can be.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Compares byte by byte, so letters outside ASCII in UTF-8 match only when their bytes do.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "[name]" → name; otherwise nullopt.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    // The size test comes first because front() and back() need a non-empty view. "[]" passes and
    // gives an empty name.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return Trim(line.substr(1, line.size() - 2));
}

// "key=value" → key, value; comments and other lines → nullopt.
std::optional<std::pair<std::string_view, std::string_view>> EntryOf(std::string_view line) {
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return std::nullopt;
    auto equals = trimmed.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c". Both views point into
    // line.
    return std::pair{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

// The file's lines; nullopt when it cannot be read (missing, a folder, no
// access: the owner's read bit, so that root sees the same as the user).
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& path) {
    struct stat info {};
    // The kind is tested before opening, since opening a FIFO could block until a writer appears.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IRUSR) == 0)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Lines are kept without their ending and WriteText ends each with "\n", so one write
        // turns a CR LF file into an LF file.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Creates a file that did not exist before, named after path with an
// ending hard to guess, in path's folder; its descriptor, or -1 with errno set.
int CreateTemporaryBeside(const std::filesystem::path& path, std::filesystem::path& created) {
    // Shared by all threads of the process, so two calls at the same moment still form different
    // names.
    static std::atomic<std::uint32_t> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        // The longest suffix fits: 4 for ".tmp", up to 11 for the process id, 10 for the counter,
        // 16 hexadecimal digits and 2 dashes make 43, plus the terminator.
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp%d-%u-%llx", static_cast<int>(::getpid()), counter.fetch_add(1),
                      static_cast<unsigned long long>(now));
        created = path;
        created += suffix;
        // O_EXCL makes open fail when the name exists, even as a symbolic link, instead of writing
        // through it. The umask still narrows 0666.
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name collision is worth another try; other errors, such as a missing folder, go
        // straight to the caller in errno.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// write may accept only part of the data, so the loop drops what was taken and goes on with the
// rest. Empty data succeeds without a call.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 also ends the loop, which could otherwise repeat forever without progress.
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::int32_t> SettingsFile::ParseInteger(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    int base = 10;
    bool negative = false;
    // The prefix needs at least one character after it: a bare "0x" stays decimal and fails at the
    // 'x'. A sign is read only in the other branch, so "-0x10" is not a number here.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars accepts a minus sign of its own, so without this test "+-5" or "0x-5" would get
    // through.
    if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    // 64 bits let the range be tested after the sign is applied: "-2147483648" has a magnitude too
    // large for 32 bits but is a valid result. "0xFFFFFFFF" is 4294967295 and is refused, not read
    // as -1.
    std::int64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The whole text must be used up, so "12px" is refused instead of reading as 12.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Returns the first match from the top of the file. Each header sets inSection anew, so a section
// that occurs twice is searched in both places.
std::optional<std::string> SettingsFile::ReadText(std::string_view section, std::string_view key) const {
    auto lines = ReadLines(path);
    if (!lines) return std::nullopt;
    bool inSection = false;
    for (const auto& line : *lines) {
        if (auto name = SectionOf(line)) {
            inSection = SameNoCase(*name, section);
            continue;
        }
        if (!inSection) continue;
        // The value is copied because the views point into lines, which end with this call.
        if (auto entry = EntryOf(line); entry && SameNoCase(entry->first, key)) return std::string(entry->second);
    }
    return std::nullopt;
}

std::int32_t SettingsFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const {
    auto text = ReadText(section, key);
    if (!text) return fallback;
    // Text that is no integer gives the fallback just as a missing entry does.
    return ParseInteger(*text).value_or(fallback);
}

bool SettingsFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    // The fallback travels through as 1 or 0, so "2" reads as true while "yes" gives the fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool SettingsFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    return WriteText(section, key, std::to_string(value));
}

bool SettingsFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteText(section, key, value ? "1" : "0");
}

bool SettingsFile::WriteText(std::string_view section, std::string_view key, const std::string& value) {
    auto fail = [&](const std::string& why) {
        LogLine("settings: cannot write [" + std::string(section) + "] " + std::string(key) + " to " + path.string() +
                ": " + why);
        return false;
    };
    struct stat info {};
    const bool haveOld = ::stat(path.c_str(), &info) == 0;
    if (haveOld) {
        if (!S_ISREG(info.st_mode)) return fail("not a file");
        // The owner's write bit, not access(): the same answer for root.
        if ((info.st_mode & S_IWUSR) == 0) return fail("the file is read-only");
    }
    std::optional<std::vector<std::string>> old = ReadLines(path);
    // A file that cannot be read is kept: rewriting it would lose its other entries.
    if (haveOld && !old) return fail("the file cannot be read");
    // With no old file the list starts empty, and the code below then creates the section and its
    // first entry.
    std::vector<std::string> lines = std::move(old).value_or(std::vector<std::string>{});

    const std::string entry = std::string(key) + "=" + value;
    bool inSection = false;
    std::optional<std::size_t> sectionEnd;  // insert position for a new key
    bool done = false;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        if (auto name = SectionOf(lines[i])) {
            // The search ends at the header after the first matching section. A later section of
            // the same name is left alone, and a new entry lands before it, where ReadText meets
            // it first.
            if (inSection) break;
            inSection = SameNoCase(*name, section);
            if (inSection) sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        if (auto found = EntryOf(lines[i]); found && SameNoCase(found->first, key)) {
            // The new line is built completely before it is assigned, which matters because
            // found->first points into the line being replaced.
            lines[i] = std::string(found->first) + "=" + value;  // the stored spelling of the key stays
            done = true;
        } else if (!Trim(lines[i]).empty()) {
            // Moves past each non-blank line, comments included, so a new key goes before the
            // blank lines that close the section. For "[A]", "x=1", "", "[B]" the position is 2,
            // between "x=1" and the blank line.
            sectionEnd = i + 1;
        }
    }
    if (!done) {
        if (sectionEnd) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), entry);
        } else {
            // A blank line sets the new section apart, unless the file is empty or already ends
            // with one.
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
            std::string header(1, '[');
            header.append(section).push_back(']');
            lines.push_back(std::move(header));
            lines.push_back(entry);
        }
    }

    std::ostringstream text;
    for (const auto& line : lines) text << line << "\n";
    const std::string content = text.str();

    // A new file of our own next to the old one (never one that someone put
    // there: the folder may be the shared temporary folder), written to the
    // disk before it takes the old one's name and permissions.
    std::filesystem::path temporary;
    const int fd = CreateTemporaryBeside(path, temporary);
    if (fd < 0) return fail(std::strerror(errno));
    // Done on the open file before the rename, so the final name does not appear with the
    // temporary's own mode. The mask drops the file type bits: 0100644 becomes 0644.
    if (haveOld) ::fchmod(fd, info.st_mode & 07777);
    const bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
    // Saved at once because close and remove may change errno before the message is made.
    const int writeError = errno;
    ::close(fd);
    std::error_code ec;
    if (!written) {
        std::filesystem::remove(temporary, ec);
        return fail(std::strerror(writeError));
    }
    // The temporary lies in the same folder, which lets rename replace the old file in one step;
    // until then the old content stays under its name.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // A second error code keeps the reason for the failed rename in ec for the message.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return fail(ec.message());
    }
    return true;
}

}  // namespace platform
