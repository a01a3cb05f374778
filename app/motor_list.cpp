#include "app/motor_list.h"

#include <cstring>

#include "app/converters.h"

namespace app {

using gateway::MotorSettingsBlock;

MotorListResult ParseMotorList(int argc, const char* const* argv, int i,
                               std::uint8_t (&msg)[gateway::GatewayRequest::kSize]) {
    msg[MotorSettingsBlock::kMarker] = MotorSettingsBlock::kMarkerValue;
    int cursor = i + 1;
    while (cursor < argc) {
        const char* word = argv[cursor];
        if (std::strcmp(word, ",") == 0) {
            ++cursor;
            continue;
        }
        if (std::strcmp(word, ".") == 0) break;

        std::uint8_t& count = msg[MotorSettingsBlock::kMotorCount];
        if (count >= MotorSettingsBlock::kMaxMotors) return MotorListTooMany;
        const std::size_t m = count++;  // the entry counts before any of its words is checked

        if (std::strncmp(word, "0x", 2) != 0) return MotorListNoPrefix;
        if (argc - cursor < 4) return MotorListTooShort;

        const std::uint16_t first = ParseHex16(argv[cursor]);
        if (first == kHex16Failure) return MotorListBadFirst;
        msg[MotorSettingsBlock::MotorByte1(m)] = static_cast<std::uint8_t>(first & 0xFF);
        ++cursor;

        const std::uint16_t second = ParseHex16(argv[cursor]);
        if (second == kHex16Failure) return MotorListBadValue;
        msg[MotorSettingsBlock::MotorByte2(m)] = static_cast<std::uint8_t>(second & 0xFF);
        ++cursor;

        // Up to six characters, zero-padded; a longer name fills all six with no terminator.
        std::uint8_t* name = msg + MotorSettingsBlock::SettingName(m, 0);
        std::memset(name, 0, MotorSettingsBlock::kNameSize);
        const char* text = argv[cursor];
        for (std::size_t k = 0; k < MotorSettingsBlock::kNameSize && text[k] != '\0'; ++k) {
            name[k] = static_cast<std::uint8_t>(text[k]);
        }
        ++cursor;

        const std::uint16_t value = ParseHex16(argv[cursor]);
        if (value == kHex16Failure) return MotorListBadValue;
        std::uint8_t* field = msg + MotorSettingsBlock::SettingValue(m, 0);
        field[0] = static_cast<std::uint8_t>(value & 0xFF);
        field[1] = static_cast<std::uint8_t>(value >> 8);
        ++cursor;

        // The closing word, whatever it is ("." included), is passed over.
        if (cursor < argc) ++cursor;
    }
    return MotorListOk;
}

const char* MotorListMessage(MotorListResult result) {
    switch (result) {
        case MotorListNoPrefix:
            return "ERROR! Wrong parameter format. ErrCode=1\n";
        case MotorListTooShort:
            return "ERROR! Wrong parameter format. ErrCode=2\n";
        case MotorListBadFirst:
            return "ERROR! Wrong parameter format. ErrCode=3\n";
        case MotorListBadValue:
            return "ERROR! Wrong parameter format. ErrCode=4\n";
        case MotorListTooMany:
            return "ERROR! Wrong parameter format. ErrCode=5 (at most 3 motors can be set)\n";
        case MotorListOk:
            break;
    }
    return "";
}

}  // namespace app
