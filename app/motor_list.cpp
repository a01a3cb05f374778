#include "app/motor_list.h"

#include <cstring>

#include "app/converters.h"

namespace app {

using gateway::MotorSettingsBlock;

MotorListResult WalkMotorList(int argc, const char* const* argv, int i, std::uint8_t& count,
                              MotorListWords& words, int* failedAt) {
    auto next = [&](int k) {
        while (k < argc && words.Absent(k)) ++k;
        return k;
    };
    int cursor = next(i + 1);
    auto failed = [&](MotorListResult result) {
        if (failedAt != nullptr) *failedAt = cursor;
        return result;
    };
    while (cursor < argc) {
        if (words.TakeOut(cursor)) {
            cursor = next(cursor);
            continue;
        }
        const char* word = argv[cursor];
        if (std::strcmp(word, ",") == 0) {
            words.Mark(cursor);
            cursor = next(cursor + 1);
            continue;
        }
        if (std::strcmp(word, ".") == 0) {
            words.Mark(cursor);
            break;
        }

        if (count >= kMaxMotorEntries) return failed(MotorListTooMany);
        const std::size_t m = count++;  // the entry counts before any of its words is checked

        if (std::strncmp(word, "0x", 2) != 0) return failed(MotorListNoPrefix);
        int left = 0;  // words from this one on, the list's own
        for (int k = cursor; k < argc && left < 4; k = next(k + 1)) ++left;
        if (left < 4) return failed(MotorListTooShort);

        MotorEntry e{m, cursor, 0, 0, 0, -1};
        e.second = next(e.first + 1);
        e.name = next(e.second + 1);
        e.value = next(e.name + 1);
        const int closing = next(e.value + 1);
        if (closing < argc) e.closing = closing;
        for (int k : {e.first, e.second, e.name, e.value, e.closing}) {
            if (k >= 0) words.Mark(k);
        }
        const MotorListResult result = words.Entry(e);
        if (result != MotorListOk) return failed(result);
        // The closing word, whatever it is ("." included), is passed over.
        cursor = e.closing < 0 ? argc : next(e.closing + 1);
    }
    return MotorListOk;
}

namespace {

// Stores each entry into the block, checking its values as it goes.
class ListReader : public MotorListWords {
  public:
    ListReader(const char* const* argv, std::uint8_t (&msg)[gateway::GatewayRequest::kSize])
        : argv(argv), msg(msg) {}

    MotorListResult Entry(const MotorEntry& e) override {
        const std::size_t m = e.index;
        const std::uint16_t first = ParseHex16(argv[e.first]);
        if (first == kHex16Failure) return MotorListBadFirst;
        // Only the low byte is kept: 0x0102 stores 0x02.
        msg[MotorSettingsBlock::MotorByte1(m)] = static_cast<std::uint8_t>(first & 0xFF);

        const std::uint16_t second = ParseHex16(argv[e.second]);
        if (second == kHex16Failure) return MotorListBadValue;
        msg[MotorSettingsBlock::MotorByte2(m)] = static_cast<std::uint8_t>(second & 0xFF);

        gateway::PutSettingName(msg, m, argv[e.name]);

        const std::uint16_t value = ParseHex16(argv[e.value]);
        if (value == kHex16Failure) return MotorListBadValue;
        gateway::PutSettingValue(msg, m, value);
        return MotorListOk;
    }

  private:
    const char* const* argv;
    std::uint8_t (&msg)[gateway::GatewayRequest::kSize];
};

}  // namespace

MotorListResult ParseMotorList(int argc, const char* const* argv, int i,
                               std::uint8_t (&msg)[gateway::GatewayRequest::kSize],
                               MotorListFault* fault) {
    msg[MotorSettingsBlock::kMarker] = MotorSettingsBlock::kMarkerValue;
    ListReader reader(argv, msg);
    std::uint8_t& count = msg[MotorSettingsBlock::kMotorCount];
    int first = -1;
    const MotorListResult result = WalkMotorList(argc, argv, i, count, reader, &first);
    if (result != MotorListOk && fault != nullptr) {
        // The count has counted the failed entry, all but the one that did not fit.
        fault->entry = count + (result == MotorListTooMany ? 1 : 0);
        fault->first = first;
    }
    return result;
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
