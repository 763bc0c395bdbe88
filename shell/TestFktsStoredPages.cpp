// Pages "ReadoutData" and "FileInfo" of the test-functions window: reads of
// the measured-data memory from the PC side, through StoredData.

#include <charconv>
#include <ctime>

#include "firmware/core/DateTime.hpp"
#include "shell/MainForm.hpp"
#include "shell/TestFkts.hpp"
#include "shell/TestFktsControls.hpp"

namespace shell {
namespace {

using platform::Props;
using namespace testfkts;

// In the order of StoredFileInfo::families; FileInfoLines pairs the two by index, so both must
// change together.
constexpr const char* kFamilyHeadings[] = {"FileInfo DataFile",       "FileInfo EventFile",
                                           "FileInfo AnalysisFile 0", "FileInfo AnalysisFile 1",
                                           "FileInfo AnalysisFile 2", "FileInfo AnalysisFile 3"};

// The pickers' texts: "YYYY-MM-DD" and "HH:MM:SS".
bool Fields(std::string_view text, char separator, int (&out)[3]) {
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // The last field takes the rest of the text, so a surplus separator fails the full-length
        // check below. For "2024-05-07" the fields end at 4, 7 and 10.
        const std::size_t end = i < 2 ? text.find(separator, at) : text.size();
        if (end == std::string_view::npos || end == at) return false;
        const auto [ptr, error] = std::from_chars(text.data() + at, text.data() + end, out[i]);
        if (error != std::errc() || ptr != text.data() + end) return false;
        at = end + 1;
    }
    return true;
}

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::vector<std::uint32_t> StoredData::RingIndexes(std::uint32_t oldest, std::uint32_t current,
                                                   std::uint32_t capacity) {
    std::vector<std::uint32_t> indexes;
    // An empty ring or an index outside it gives an empty list; the walk below relies on both
    // indexes being below capacity.
    if (capacity == 0 || oldest >= capacity || current >= capacity) return indexes;
    // With oldest 3, current 1 and capacity 5 this yields 3, 4, 0, 1. Equal indexes yield one
    // entry, since the current index is tested after it is added.
    for (std::uint32_t k = oldest;; k = k + 1 < capacity ? k + 1 : 0) {
        indexes.push_back(k);
        if (k == current || indexes.size() == capacity) break;
    }
    return indexes;
}

void Tdlg_TestFkts::BuildStoredDataPages() {
    std::tm now{};
    const std::time_t seconds = std::time(nullptr);
    localtime_r(&seconds, &now);
    // tm_year counts from 1900 and tm_mon from 0. Two pads to the fixed widths of the picker
    // texts, which PickerSeconds later splits again.
    const std::string today = std::to_string(now.tm_year + 1900) + "-" + Two(now.tm_mon + 1) + "-" + Two(now.tm_mday);
    const std::string time = Two(now.tm_hour) + ":" + Two(now.tm_min) + ":" + Two(now.tm_sec);

    std::string page = "tab_ReadoutData";
    form.Add({"btnReadOldestDB", "button", page, At(10, 10, 110, 27, {{"caption", T("ReadOldestDB")}})});
    form.Add({"btnReadNewestDB", "button", page, At(10, 45, 110, 27, {{"caption", T("ReadNewestDB")}})});
    // Shown without function.
    form.Add({"btnReadNewerDB", "button", page, At(10, 80, 110, 27, {{"caption", T("ReadNewerDB")}})});
    form.Add({"btnReadOlderDB", "button", page, At(10, 115, 110, 27, {{"caption", T("ReadOlderDB")}})});
    form.Add({"chk25hRD", "check", page, At(10, 150, 60, 20, {{"caption", T("25h")}, {"checked", B(false)}})});
    form.Add({"btn_Clear_mmo_RD", "button", page, At(10, 185, 110, 27, {{"caption", T("Clear Memo")}})});
    struct Field {
        const char* label;
        const char* labelName;
        const char* edit;
        const char* text;
        int top;
    } fields[] = {{"ReadID:", "Label1", "edReadID", "0", 10},
                  {"Group:", "Label3", "edGroup", "1", 40},
                  {"ConfigID:", "Label4", "edConfigID", "1", 70}};
    for (const Field& f : fields) {
        form.Add({f.labelName, "label", page, At(140, f.top + 3, 60, 16, {{"caption", T(f.label)}})});
        form.Add({f.edit, "edit", page, At(205, f.top, 80, 23, {{"text", T(f.text)}})});
    }
    form.Add({"chkHS", "check", page, At(140, 100, 60, 20, {{"caption", T("HS")}, {"checked", B(false)}})});
    form.Add({"Label2", "label", page, At(140, 133, 40, 16, {{"caption", T("Date:")}})});
    // BuildSearchPage also reads these two pickers for its own start values.
    form.Add({"dtp_Date", "date", page, At(205, 130, 120, 23, {{"value", T(today)}})});
    form.Add({"dtp_Time", "time", page, At(330, 130, 100, 23, {{"value", T(time)}})});
    form.Add({"mmo_RD", "memo", page,
              At(450, 10, 490, 575, {{"text", T("")}, {"mono", B(true)}, {"anchors", T("left,top,right,bottom")}})});

    page = "tab_FileInfo";
    form.Add({"btn_GetInfo", "button", page, At(10, 10, 110, 27, {{"caption", T("GetFileInfo")}})});
    form.Add({"bnt_GetMinEvents", "button", page, At(10, 45, 110, 27, {{"caption", T("GetMinEvents")}})});
    form.Add({"mmo_FileInfo", "memo", page,
              At(130, 10, 810, 575, {{"text", T("")}, {"mono", B(true)}, {"anchors", T("left,top,right,bottom")}})});
}

// Reads a whole decimal number within low to high, both included. On a bad entry it has already
// shown the message, so callers simply return.
std::optional<std::int64_t> Tdlg_TestFkts::FieldNumber(const std::string& edit, const char* what, std::int64_t low,
                                                       std::int64_t high) {
    const std::string text = form.GetText(edit, "text");
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars does not accept a leading plus, so it is skipped here. Spaces are not skipped and
    // make the entry invalid.
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    // A number too large for 64 bits also ends here, through the error code, and gets the same
    // message as text that is no number.
    if (text.empty() || error != std::errc() || ptr != end) {
        // Only the first 64 bytes are quoted, to keep the box small for a long entry.
        Message("'" + text.substr(0, 64) + "' is not a valid integer value");
        return std::nullopt;
    }
    if (value < low || value > high) {
        Message(std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high) + ".");
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> Tdlg_TestFkts::PickerSeconds(const std::string& date, const std::string& time) {
    int d[3] = {}, t[3] = {};
    double days = 0;
    // The order matters: the numbers are looked at only after both texts were split, and days is
    // used only after the encoding succeeded.
    if (!Fields(form.GetText(date, "value"), '-', d) || !Fields(form.GetText(time, "value"), ':', t) || d[0] < 1 ||
        d[0] > 9999 || d[1] < 1 || d[2] < 1 || t[0] < 0 || t[0] > 23 || t[1] < 0 || t[1] > 59 || t[2] < 0 ||
        t[2] > 59 ||
        !TryEncodeDateDays(static_cast<std::uint16_t>(d[0]), static_cast<std::uint16_t>(d[1]),
                           static_cast<std::uint16_t>(d[2]), days)) {
        Message("Invalid date or time");
        return std::nullopt;
    }
    // Adds the time of day as a fraction of a day: 06:00:00 is 21600 seconds, so 0.25.
    days += (t[0] * 3600 + t[1] * 60 + t[2]) / 86400.0;
    const std::int64_t seconds = DateTimeToSeconds(days);
    // A date that converts to a negative count becomes 0; cast directly to unsigned it would turn
    // into a huge time.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Fields are checked one after another and the first bad one ends the read, so the user sees one
// message at a time and the memory is not touched.
void Tdlg_TestFkts::ReadValues(bool newer) {
    if (storedData == nullptr) return;
    const auto group = FieldNumber("edGroup", "Group", 1, 10);
    if (!group) return;
    // The group is added to a base one below the first tag: group 1 gives 0x40 and group 10 gives
    // 0x49, or 0x60 and 0x69 with HS ticked.
    const std::uint8_t tag = static_cast<std::uint8_t>(*group + (form.GetBool("chkHS", "checked") ? 0x5F : 0x3F));
    const auto time = PickerSeconds("dtp_Date", "dtp_Time");
    if (!time) return;
    const auto reader = FieldNumber("edReadID", "ReadID", 0, 5);
    if (!reader) return;
    const auto config = FieldNumber("edConfigID", "ConfigID", 0, 65535);
    if (!config) return;
    const std::optional<bool> found = storedData->ReadValues(newer, static_cast<std::uint16_t>(*reader), *time, tag,
                                                             static_cast<std::uint16_t>(*config));
    // No answer at all adds no line, which keeps it apart from a read that ran and found nothing.
    if (found) AddLine("mmo_RD", *found ? "Found" : "Not found");
}

// The oldest record is sought by reading toward newer data, the newest by reading toward older;
// both begin at the time in the pickers.
void Tdlg_TestFkts::btnReadOldestDBClick() { ReadValues(true); }
void Tdlg_TestFkts::btnReadNewestDBClick() { ReadValues(false); }
void Tdlg_TestFkts::btn_Clear_mmo_RDClick() { form.Set("mmo_RD", "text", T("")); }

std::string Tdlg_TestFkts::FileTime(std::uint64_t seconds) {
    // The format gives 19 characters, so 32 bytes leave room for the terminator.
    char text[32] = {};
    FormatDateTimeSec(text, sizeof text, "YYYY.MM.DD HH:NN:SS", static_cast<std::int64_t>(seconds));
    return text;
}

std::vector<std::string> Tdlg_TestFkts::FileInfoLines(const StoredFileInfo& info) {
    std::vector<std::string> lines{info.mediumFolder, info.dataFolder};
    // Bounded by both lists: missing families are left out, and families beyond the six headings
    // are not shown.
    for (std::size_t i = 0; i < info.families.size() && i < std::size(kFamilyHeadings); ++i) {
        const StoredFamily& family = info.families[i];
        lines.push_back(std::string(17, ' ') + kFamilyHeadings[i]);
        lines.push_back("Count :" + std::to_string(family.count) + " Oldest :" + std::to_string(family.oldest) +
                        " Actual :" + std::to_string(family.current));
        // An empty family shows just its heading and the count line; its configuration and files
        // are skipped.
        if (family.count == 0) continue;
        lines.push_back(std::string(family.active ? "Config: Active " : "Config: NotActive ") + "Config : id = " +
                        std::to_string(family.configNumber) + " size = " + std::to_string(family.size));
        for (const StoredFile& file : family.files)
            lines.push_back("File[" + std::to_string(file.index) + "] : " + file.name + " " + FileTime(file.firstTime) +
                            " bis " + FileTime(file.lastTime));
    }
    return lines;
}

void Tdlg_TestFkts::btn_GetInfoClick() {
    if (storedData == nullptr) return;
    const std::optional<StoredFileInfo> info = storedData->FileInfo();
    // Without an answer the memo keeps its former text.
    if (!info) return;
    std::string text;
    for (const std::string& line : FileInfoLines(*info)) text += (text.empty() ? "" : "\n") + line;
    // One change of the memo: the page draws it once.
    form.Set("mmo_FileInfo", "text", T(text));
}

void Tdlg_TestFkts::bnt_GetMinEventsClick() {
    if (storedData == nullptr) return;
    const std::optional<std::int32_t> seconds = storedData->StorageTime();
    if (!seconds) return;
    // Replaces whatever the memo held, including a listing from btn_GetInfoClick, since both
    // buttons write to the same memo.
    form.Set("mmo_FileInfo", "text", T(" Anzahl Min Events :" + std::to_string(*seconds)));
}

}  // namespace shell
