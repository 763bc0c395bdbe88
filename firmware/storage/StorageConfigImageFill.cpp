/*
 * Turns setup values, looked up by parameter name and instance, into the typed storage
 * configuration image and the storage settings. FillStorageConfigImage starts from a default image
 * and then fills the device, channel, group, limit and analysis sub-blocks; in the channel, group
 * and limit arrays the instance is also the array index. MathKind folds three math parameters into
 * one kind. No state is kept between calls and no error is reported.
 */
#include "firmware/storage/StorageConfigImageFill.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vt::storage {

namespace {

// Entry k of this table and entry k of kPenMode describe the same slot of a group, and k is also
// the index in slotChannel. Reordering one table alone would pair a source with another slot's
// mode.
constexpr const char* kPenSource[8] = {"GRPBLUE",  "GRPBLACK", "GRPRED",  "GRPGREEN",
                                       "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
constexpr const char* kPenMode[8] = {"GRP_S1MD", "GRP_S2MD", "GRP_S3MD", "GRP_S4MD",
                                     "GRP_S5MD", "GRP_S6MD", "GRP_S7MD", "GRP_S8MD"};
constexpr const char* kAnalysis[kAnalyses] = {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"};

// Copies at most `size` - 1 characters; the rest of the field stays zero.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (text == nullptr) return;
    for (size_t i = 0; i + 1 < N && text[i] != 0; ++i) field[i] = text[i];
}

// N is deduced from the array, so the capacity passed on always matches the field. Clearing it
// first leaves an empty text if GetText writes nothing, and the last unit is forced to 0 whatever
// GetText wrote.
template <size_t N>
void ReadText(const IStorageSetupValues& setup, const char* name, uint16_t instance, char16_t (&field)[N]) {
    std::memset(field, 0, sizeof field);
    setup.GetText(name, instance, field, N);
    field[N - 1] = 0;
}

bool ShowsChannel(uint32_t mode) { return (mode >= 1 && mode <= 4) || mode == 11; }

}  // namespace

// Only function 1 gives a kind other than 0. With result 0 the mode picks it from the table, where
// modes 0 and 1 map crosswise to 2 and 1 and a mode of 5 or more gives 0. Results 1 to 3 give 6 to
// 8 and ignore the mode.
uint8_t MathKind(uint32_t function, uint32_t result, uint32_t mode) {
    if (function != 1) return 0;
    switch (result) {
        case 0: {
            static constexpr uint8_t kByMode[5] = {2, 1, 3, 4, 5};
            return mode < 5 ? kByMode[mode] : 0;
        }
        case 1:
            return 6;
        case 2:
            return 7;
        case 3:
            return 8;
        default:
            return 0;
    }
}

void FillStorageConfigImage(const IStorageSetupValues& setup, const TDeviceIdentity* options,
                            TStorageConfigImage& image) {
    // Resets a reused image, so that sub-block kinds, sizes and reserved fields regain their
    // defaults and the device texts are empty when there are no options.
    image = TStorageConfigImage{};

    TDeviceSubBlock& d = image.device;
    if (options != nullptr) {
        CopyText(d.productCode, options->productCode);
        // The sixth character is masked only if there is one: "ABCDEFG" becomes "ABCDExG", while a
        // code of five characters or fewer stays as it is.
        if (d.productCode[5] != 0) d.productCode[5] = 'x';
        CopyText(d.firmwareVersion, options->firmwareVersion);
        // "00.01.06_BETA" is stored as "00.01.xx": builds of one release share a snapshot.
        if (d.firmwareVersion[2] == '.' && d.firmwareVersion[5] == '.') {
            d.firmwareVersion[6] = 'x';
            d.firmwareVersion[7] = 'x';
            // Clears everything behind the eighth character, so no suffix such as "_BETA" remains
            // in the field.
            std::memset(d.firmwareVersion + 8, 0, sizeof d.firmwareVersion - 8);
        }
        CopyText(d.serialNumber, options->unitData);
        d.application = static_cast<uint8_t>(options->application);
    }
    ReadText(setup, "U_NAME", 0, d.unitName);
    static constexpr uint16_t kDimensions[8] = {40, 14, 8, 12, 0, 10, 8, 100};
    static constexpr uint8_t kTextLengths[6] = {30, 16, 13, 6, 20, 6};
    std::memcpy(d.dimensions, kDimensions, sizeof kDimensions);
    std::memcpy(d.textLengths, kTextLengths, sizeof kTextLengths);
    d.one = 1;

    for (uint16_t i = 0; i < kAnalogChannels; ++i) {
        TAnalogSubBlock& a = image.analog[i];
        a.channel = i;
        a.signalRange = setup.GetNumber("A_SIGRNG", i);
        a.storageMode = setup.GetNumber("A_MODE", i);
        ReadText(setup, "A_CHNAME", i, a.name);
        ReadText(setup, "A_DIM", i, a.unit);
        a.decimals = static_cast<uint16_t>(setup.GetNumber("A_KOMMA", i));
        a.lowerLimit = setup.GetFloat("A_ZOOM_L", i);
        a.upperLimit = setup.GetFloat("A_ZOOM_H", i);
        // In these two modes A_INTEGR and A_I_DIM are not consulted.
        if (a.storageMode == 5 || a.storageMode == 6) {
            // A counter always integrates, in its counter unit.
            a.integralFlag = 1;
            ReadText(setup, "A_DIM_Z", i, a.integralUnit);
        } else {
            a.integralFlag = static_cast<uint8_t>(setup.GetNumber("A_INTEGR", i));
            ReadText(setup, "A_I_DIM", i, a.integralUnit);
        }
    }

    for (uint16_t i = 0; i < kDigitalChannels; ++i) {
        TDigitalSubBlock& s = image.digital[i];
        s.channel = i;
        s.function = setup.GetNumber("D_SIGNAL", i);
        ReadText(setup, "D_CHNAME", i, s.name);
        ReadText(setup, "D_DIM", i, s.unit);
        s.decimals = static_cast<uint16_t>(setup.GetNumber("D_KOMMA", i));
        ReadText(setup, "D_LOW", i, s.lowText);
        ReadText(setup, "D_HIGH", i, s.highText);
    }

    for (uint16_t i = 0; i < kMathChannels; ++i) {
        TMathSubBlock& m = image.math[i];
        m.channel = i;
        // The kind is settled here once from three parameters; the image does not keep the raw
        // values.
        m.mathKind =
            MathKind(setup.GetNumber("M_FKT", i), setup.GetNumber("M_RESULT", i), setup.GetNumber("M_MODE", i));
        ReadText(setup, "M_CHNAME", i, m.name);
        ReadText(setup, "M_DIM", i, m.unit);
        m.decimals = static_cast<uint16_t>(setup.GetNumber("M_KOMMA", i));
        ReadText(setup, "M_LOW", i, m.lowText);
        ReadText(setup, "M_HIGH", i, m.highText);
        m.lowerLimit = setup.GetFloat("M_ZOOM_L", i);
        m.upperLimit = setup.GetFloat("M_ZOOM_H", i);
        m.integralFlag = static_cast<uint8_t>(setup.GetNumber("M_INTEGR", i));
        ReadText(setup, "M_I_DIM", i, m.integralUnit);
    }

    for (uint16_t g = 0; g < kSignalGroups; ++g) {
        TGroupSubBlock& s = image.group[g];
        s.group = g;
        ReadText(setup, "GRP_TAG", g, s.name);
        uint32_t shown[8] = {};
        int shownCount = 0;
        for (int k = 0; k < 8; ++k) {
            const uint32_t source = setup.GetNumber(kPenSource[k], g);
            const uint32_t mode = setup.GetNumber(kPenMode[k], g);
            // Slots keep their position: a slot that is skipped below stays at kNoChannel and the
            // later ones do not move up. Subtracting 1 from the source gives the channel number
            // across all kinds, so source 41 is channel 40, the first digital one.
            s.slotChannel[k] = kNoChannel;
            // Sources 1 to 62 name channels 0 to 61; a channel is listed once.
            if (source < 1 || source > 62 || !ShowsChannel(mode)) continue;
            // Only sources already accepted in this group are searched. If source 5 stands in
            // three slots and the first has a mode that is not shown, the second slot gets channel
            // 4 and the third stays empty.
            if (std::find(shown, shown + shownCount, source) != shown + shownCount) continue;
            shown[shownCount++] = source;
            s.slotChannel[k] = static_cast<uint16_t>(source - 1);
        }
    }

    for (uint16_t l = 0; l < kLimits; ++l) {
        TLimitSubBlock& s = image.limit[l];
        s.limit = l;
        s.type = static_cast<uint16_t>(setup.GetNumber("GW_TYPE", l));
        ReadText(setup, "GW_NAME", l, s.name);
    }

    for (int k = 0; k < kAnalyses; ++k) {
        // The four settings are separate parameters, each read at instance 0, rather than
        // instances of one parameter.
        image.analysis.setting[k] = static_cast<uint16_t>(setup.GetNumber(kAnalysis[k], 0));
    }
}

TStorageSettings FillStorageSettings(const IStorageSetupValues& setup, const char* serialNumber, char decimalSign) {
    TStorageSettings settings;
    settings.memoryMode = setup.GetNumber("MEM_MODE", 0);
    // Copies at most 12 characters; the thirteenth byte keeps the 0 from the member's initializer
    // and so ends a longer text.
    if (serialNumber != nullptr) std::strncpy(settings.serialNumber, serialNumber, sizeof(settings.serialNumber) - 1);
    settings.memoryFormat = setup.GetNumber("MEM_FMT", 0);
    settings.formatOptions = setup.GetNumber("FMT_OPT", 0);
    settings.separator = setup.GetNumber("SEPARATR", 0) == 0 ? ',' : ';';
    settings.zero = 0;
    // Needs the separator set above. With ',' as the decimal sign, SEPARATR 0 gives quote 1 and
    // SEPARATR 1 gives quote 0.
    settings.quote = settings.separator == decimalSign ? 1 : 0;
    settings.csvDateTime = setup.GetNumber("CSV_DT", 0);
    return settings;
}

}  // namespace vt::storage
