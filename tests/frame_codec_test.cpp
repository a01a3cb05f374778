#include "link/frame_codec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/frame_codec_oracle.h"

namespace {

using tcplink::FrameCodec;
using testing_support::FrameCodecOracle;
using Bytes = std::vector<std::uint8_t>;

Bytes Framed(FrameCodec& codec, const Bytes& payload) {
    int size = -1;
    const std::uint8_t* frame =
        codec.Encode(payload.data(), static_cast<int>(payload.size()), size);
    if (frame == nullptr) return {};
    return Bytes(frame, frame + size);
}

// Every message that completes in one chunk, taken the way the link takes them.
std::vector<Bytes> DecodeChunk(FrameCodec& codec, const Bytes& chunk) {
    std::vector<Bytes> messages;
    const int len = static_cast<int>(chunk.size());
    int index = 0;
    for (;;) {
        int size = -1;
        const int before = index;
        const std::uint8_t* msg = codec.Decode(chunk.data(), index, len, size);
        if (msg == nullptr) {
            EXPECT_EQ(index, before) << "a chunk without a further message leaves the position";
            return messages;
        }
        EXPECT_GT(index, before);
        EXPECT_LE(index, len);
        messages.emplace_back(msg, msg + size);
    }
}

// The same, `most` messages at a time, until the chunk is taken in.
std::vector<Bytes> DecodeChunkBatched(FrameCodec& codec, const Bytes& chunk, int most) {
    std::vector<Bytes> messages;
    const int len = static_cast<int>(chunk.size());
    std::vector<FrameCodec::Message> out(static_cast<std::size_t>(most));
    int index = 0;
    while (index < len) {
        const int before = index;
        const int n = codec.Decode(chunk.data(), index, len, out.data(), most);
        EXPECT_GT(index, before);
        EXPECT_LE(index, len);
        EXPECT_TRUE(n >= 0 && n <= most);
        if (index <= before || n < 0 || n > most) return messages;
        for (int k = 0; k < n; ++k) messages.emplace_back(out[k].data, out[k].data + out[k].size);
    }
    return messages;
}

Bytes Repeat(std::uint8_t b, int n) { return Bytes(static_cast<std::size_t>(n), b); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Every case runs on every CPU path that this build and CPU have.
std::vector<FrameCodec::CpuPath> Paths() {
    std::vector<FrameCodec::CpuPath> paths;
    for (FrameCodec::CpuPath p : FrameCodec::kEveryPath) {
        if (FrameCodec::HasPath(p)) paths.push_back(p);
    }
    return paths;
}

// The path's name as a test name takes it: "AVX2+BMI2" -> "AVX2_BMI2".
std::string PathName(const testing::TestParamInfo<FrameCodec::CpuPath>& info) {
    std::string name = FrameCodec::PathName(info.param);
    for (char& c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    }
    return name;
}

// The path of the running case: every codec that the case makes takes it.
FrameCodec::CpuPath pathUnderTest = FrameCodec::FastestPath();

struct CodecOnPath : FrameCodec {
    CodecOnPath() : FrameCodec(pathUnderTest) {}
};

class OnPath : public testing::TestWithParam<FrameCodec::CpuPath> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FrameCodec::HasPath(GetParam()));
        pathUnderTest = GetParam();
        ASSERT_EQ(CodecOnPath().PathTaken(), GetParam());
    }
    void TearDown() override { pathUnderTest = FrameCodec::FastestPath(); }
};

class FrameCodecTest : public OnPath {};
class FrameCodecProperty : public OnPath {};
class FrameCodecBlocks : public OnPath {};
INSTANTIATE_TEST_SUITE_P(Path, FrameCodecTest, testing::ValuesIn(Paths()), PathName);
INSTANTIATE_TEST_SUITE_P(Path, FrameCodecProperty, testing::ValuesIn(Paths()), PathName);
INSTANTIATE_TEST_SUITE_P(Path, FrameCodecBlocks, testing::ValuesIn(Paths()), PathName);

TEST(FrameCodecPaths, ACodecTakesTheFastestPathUnlessMadeOnAnother) {
    EXPECT_TRUE(FrameCodec::HasPath(FrameCodec::CpuPath::Portable));
    const std::vector<FrameCodec::CpuPath> paths = Paths();
    // kEveryPath lists them from the slowest to the fastest (no CPU has both AVX2 and NEON).
    FrameCodec::CpuPath fastest = FrameCodec::CpuPath::Portable;
    for (FrameCodec::CpuPath p : paths) fastest = p;
    EXPECT_EQ(FrameCodec::FastestPath(), fastest);
    EXPECT_EQ(FrameCodec().PathTaken(), fastest);
    for (FrameCodec::CpuPath p : paths) {
        const FrameCodec other(p);
        EXPECT_EQ(other.PathTaken(), p) << FrameCodec::PathName(p);
        EXPECT_EQ(FrameCodec().PathTaken(), fastest) << "another codec's path is its own";
    }
    for (FrameCodec::CpuPath p : FrameCodec::kEveryPath) {
        if (FrameCodec::HasPath(p)) continue;
        EXPECT_EQ(FrameCodec(p).PathTaken(), fastest)
            << "on a path it lacks, the fastest: " << FrameCodec::PathName(p);
    }
#if defined(__x86_64__)
    EXPECT_TRUE(FrameCodec::HasPath(FrameCodec::CpuPath::Sse2)) << "SSE2 is part of x86-64";
#endif
}

TEST_P(FrameCodecTest, StartsHuntingWithFramingOnAndNothingCounted) {
    CodecOnPath codec;
    EXPECT_TRUE(codec.IsFramingEnabled());
    EXPECT_EQ(codec.GetRxState(), FrameCodec::Hunting);
    EXPECT_EQ(codec.RxCount(), 0);
    EXPECT_EQ(codec.OverflowCount(), 0);
    EXPECT_EQ(codec.RestartCount(), 0);
    EXPECT_EQ(FrameCodec::kMaxFrame, 258);
}

struct EncodeCase {
    const char* name;
    Bytes payload;
    Bytes frame;
};

TEST_P(FrameCodecTest, EncodeStuffsOnlyStartEndAndEscapeBytes) {
    const EncodeCase cases[] = {
        {"the worked frame of doc/protocol.md",
         {0x05, 0x01, 0x1A, 0x03, 0x7F},
         {0x01, 0x05, 0x1A, 0x41, 0x1A, 0x5A, 0x1A, 0x43, 0x7F, 0x03}},
        {"empty payload", {}, {0x01, 0x03}},
        {"start byte", {0x01}, {0x01, 0x1A, 0x41, 0x03}},
        {"end byte", {0x03}, {0x01, 0x1A, 0x43, 0x03}},
        {"escape byte", {0x1A}, {0x01, 0x1A, 0x5A, 0x03}},
        {"neighbours and stuffed forms pass as they are",
         {0x00, 0x02, 0x04, 0x19, 0x1B, 0x41, 0x43, 0x5A, 0xFF},
         {0x01, 0x00, 0x02, 0x04, 0x19, 0x1B, 0x41, 0x43, 0x5A, 0xFF, 0x03}},
    };
    for (const EncodeCase& c : cases) {
        CodecOnPath codec;
        EXPECT_EQ(Framed(codec, c.payload), c.frame) << c.name;
        EXPECT_EQ(FrameCodecOracle::Encode(c.payload), c.frame) << c.name << " (oracle)";
    }
}

TEST_P(FrameCodecTest, EncodeTakesAtMost128Bytes) {
    CodecOnPath codec;
    EXPECT_EQ(Framed(codec, Repeat(0x55, 128)).size(), 130u);

    Bytes longest = Framed(codec, Repeat(0x01, 128));
    ASSERT_EQ(longest.size(), 258u);
    EXPECT_EQ(longest.front(), 0x01);
    EXPECT_EQ(longest.back(), 0x03);

    Bytes tooLong = Repeat(0x55, 129);
    int size = 7;
    EXPECT_EQ(codec.Encode(tooLong.data(), 129, size), nullptr);
    EXPECT_EQ(size, 7) << "out_size is not written for a payload that cannot be framed";
    EXPECT_EQ(codec.Encode(tooLong.data(), -1, size), nullptr);
    EXPECT_EQ(size, 7);
}

struct DecodeCase {
    const char* name;
    Bytes chunk;
    std::vector<Bytes> messages;
    int restarts;
};

// The rows of the receive table in doc/protocol.md, and its examples.
TEST_P(FrameCodecTest, DecodeFollowsTheReceiveTable) {
    const DecodeCase cases[] = {
        {"the worked frame of doc/protocol.md",
         {0x01, 0x05, 0x1A, 0x41, 0x1A, 0x5A, 0x1A, 0x43, 0x7F, 0x03},
         {{0x05, 0x01, 0x1A, 0x03, 0x7F}},
         0},
        {"empty frame", {0x01, 0x03}, {{}}, 0},
        {"noise before the first start byte",
         {0x03, 0x1A, 0x42, 0x00, 0x01, 0x07, 0x03},
         {{0x07}},
         0},
        {"two frames, noise between",
         {0x01, 0x0A, 0x03, 0x55, 0x03, 0x1A, 0x01, 0x0B, 0x03},
         {{0x0A}, {0x0B}},
         0},
        {"start byte inside a frame loses both frames",
         {0x01, 0xAA, 0x01, 0xBB, 0x03, 0x01, 0xCC, 0x03},
         {{0xCC}},
         1},
        {"second escape keeps the escape pending", {0x01, 0x1A, 0x1A, 0x41, 0x03}, {{0x01}}, 0},
        {"any byte after an escape is taken minus 0x40", {0x01, 0x1A, 0x30, 0x03}, {{0xF0}}, 0},
        {"end byte after an escape ends the frame; the next start clears the escape",
         {0x01, 0x0A, 0x1A, 0x03, 0x01, 0x41, 0x03},
         {{0x0A}, {0x41}},
         0},
        {"start byte after an escape drops the frame",
         {0x01, 0x0A, 0x1A, 0x01, 0x01, 0x0B, 0x03},
         {{0x0B}},
         1},
        {"frame never ended", {0x01, 0x0A, 0x0B}, {}, 0},
    };
    for (const DecodeCase& c : cases) {
        CodecOnPath codec;
        EXPECT_EQ(DecodeChunk(codec, c.chunk), c.messages) << c.name;
        EXPECT_EQ(codec.RestartCount(), c.restarts) << c.name;
        EXPECT_EQ(codec.OverflowCount(), 0) << c.name;
    }
}

TEST_P(FrameCodecTest, DecodeReturnsFramesOfOneChunkOneByOne) {
    CodecOnPath codec;
    const Bytes chunk{0x01, 0x0A, 0x03, 0x01, 0x0B, 0x0C, 0x03};
    int index = 0;
    int size = -1;
    const std::uint8_t* msg = codec.Decode(chunk.data(), index, 7, size);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(Bytes(msg, msg + size), (Bytes{0x0A}));
    EXPECT_EQ(index, 3);
    msg = codec.Decode(chunk.data(), index, 7, size);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(Bytes(msg, msg + size), (Bytes{0x0B, 0x0C}));
    EXPECT_EQ(index, 7);
    size = -1;
    EXPECT_EQ(codec.Decode(chunk.data(), index, 7, size), nullptr);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(size, -1);

    // One short frame and noise behind it: the position stops right behind the end byte.
    const Bytes report{0x01, 0x0A, 0x03, 0x55, 0x66};
    index = 0;
    msg = codec.Decode(report.data(), index, 5, size);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(Bytes(msg, msg + size), (Bytes{0x0A}));
    EXPECT_EQ(index, 3);
    // Asked for more than it holds, the whole chunk is taken in.
    FrameCodec::Message out[4];
    index = 0;
    ASSERT_EQ(codec.Decode(report.data(), index, 5, out, 4), 1);
    EXPECT_EQ(Bytes(out[0].data, out[0].data + out[0].size), (Bytes{0x0A}));
    EXPECT_EQ(index, 5);
}

TEST_P(FrameCodecTest, DecodeOfManyStopsAfterTheMostAndLeavesTheRest) {
    CodecOnPath codec;
    const Bytes chunk{0x01, 0x0A, 0x03, 0x01, 0x1A, 0x41, 0x03, 0x01, 0x0C, 0x03, 0x01, 0x0D};
    FrameCodec::Message out[3];
    int index = 0;
    ASSERT_EQ(codec.Decode(chunk.data(), index, 12, out, 2), 2);
    EXPECT_EQ(Bytes(out[0].data, out[0].data + out[0].size), Bytes{0x0A});
    EXPECT_EQ(Bytes(out[1].data, out[1].data + out[1].size), Bytes{0x01});
    EXPECT_EQ(index, 7) << "taken in up to the second end byte, no further";
    EXPECT_EQ(codec.GetRxState(), FrameCodec::Hunting);
    EXPECT_EQ(codec.RxCount(), 0);

    ASSERT_EQ(codec.Decode(chunk.data(), index, 12, out, 3), 1);
    EXPECT_EQ(Bytes(out[0].data, out[0].data + out[0].size), Bytes{0x0C});
    EXPECT_EQ(index, 12) << "the whole chunk taken in, the last frame carried over";
    EXPECT_EQ(codec.GetRxState(), FrameCodec::InFrame);
    EXPECT_EQ(codec.RxCount(), 1);
    EXPECT_EQ(codec.Decode(chunk.data(), index, 12, out, 3), 0);
    EXPECT_EQ(DecodeChunkBatched(codec, {0x0E, 0x03}, 3), (std::vector<Bytes>{{0x0D, 0x0E}}));

    codec.DisableFraming();
    index = 0;
    ASSERT_EQ(codec.Decode(chunk.data(), index, 12, out, 3), 1) << "framing off: one message";
    EXPECT_EQ(out[0].data, chunk.data());
    EXPECT_EQ(out[0].size, 12);
    EXPECT_EQ(index, 12);
}

TEST_P(FrameCodecTest, ChunksLongerThanOneCallTakesInComeWhole) {
    // Frames and noise well past what one call takes in, in one chunk.
    std::mt19937 rng(99);
    Bytes stream;
    std::vector<Bytes> payloads;
    while (stream.size() < 3 * FrameCodec::kArenaInput) {
        Bytes payload(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 128)(rng)));
        for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
        const Bytes frame = FrameCodecOracle::Encode(payload);
        stream.insert(stream.end(), frame.begin(), frame.end());
        stream.insert(stream.end(), {0x55, 0x1A, 0x03});
        payloads.push_back(std::move(payload));
    }
    CodecOnPath codec;
    EXPECT_EQ(DecodeChunk(codec, stream), payloads);
    EXPECT_EQ(DecodeChunkBatched(codec, stream, 7), payloads);
    EXPECT_EQ(DecodeChunkBatched(codec, stream, 1000), payloads);
}

TEST_P(FrameCodecTest, FrameSpanningChunksCarriesItsStateOver) {
    CodecOnPath codec;
    // Split right after an escape byte: the pending escape must survive the chunk boundary.
    EXPECT_TRUE(DecodeChunk(codec, {0x01, 0x05, 0x1A}).empty());
    EXPECT_EQ(codec.GetRxState(), FrameCodec::InFrame);
    EXPECT_EQ(codec.RxCount(), 1);
    EXPECT_TRUE(codec.IsEscapePending());
    EXPECT_TRUE(DecodeChunk(codec, {}).empty());
    EXPECT_TRUE(DecodeChunk(codec, {0x43, 0x06}).empty());
    EXPECT_EQ(DecodeChunk(codec, {0x03}), (std::vector<Bytes>{{0x05, 0x03, 0x06}}));
    EXPECT_EQ(codec.GetRxState(), FrameCodec::Hunting);
    EXPECT_EQ(codec.RxCount(), 0);
}

TEST_P(FrameCodecTest, OverlongFrameIsDroppedUpToTheNextStartByte) {
    CodecOnPath codec;
    const Bytes exact = Concat({{0x01}, Repeat(0x55, 128), {0x03}});
    EXPECT_EQ(DecodeChunk(codec, exact), (std::vector<Bytes>{Repeat(0x55, 128)}));
    EXPECT_EQ(codec.OverflowCount(), 0);

    // 129 bytes, then more bytes and an end byte that belong to the dropped frame.
    const Bytes overlong = Concat({{0x01}, Repeat(0x55, 129), {0x66, 0x03}});
    EXPECT_TRUE(DecodeChunk(codec, overlong).empty());
    EXPECT_EQ(codec.OverflowCount(), 1);
    EXPECT_EQ(codec.GetRxState(), FrameCodec::Hunting);
    EXPECT_EQ(codec.RxCount(), 0);

    // Stuffed bytes count once each: 129 escaped bytes overflow too.
    const Bytes stuffed = Framed(codec, Repeat(0x1A, 128));
    Bytes overStuffed = Concat({Bytes(stuffed.begin(), stuffed.end() - 1), {0x1A, 0x5A, 0x03}});
    EXPECT_TRUE(DecodeChunk(codec, overStuffed).empty());
    EXPECT_EQ(codec.OverflowCount(), 2);

    EXPECT_EQ(DecodeChunk(codec, {0x01, 0x77, 0x03}), (std::vector<Bytes>{{0x77}}));
    EXPECT_EQ(codec.RestartCount(), 0);
}

TEST_P(FrameCodecTest, ResetReceiverDropsAPartialFrame) {
    CodecOnPath codec;
    EXPECT_TRUE(DecodeChunk(codec, {0x01, 0x0A, 0x0B}).empty());
    codec.ResetReceiver();
    EXPECT_EQ(codec.GetRxState(), FrameCodec::Hunting);
    EXPECT_EQ(codec.RxCount(), 0);
    EXPECT_EQ(DecodeChunk(codec, {0x0C, 0x03, 0x01, 0x0D, 0x03}), (std::vector<Bytes>{{0x0D}}));
}

TEST_P(FrameCodecTest, WithoutFramingBytesPassUnchanged) {
    CodecOnPath codec;
    codec.DisableFraming();
    EXPECT_FALSE(codec.IsFramingEnabled());

    const Bytes data = Concat({{0x01, 0x03, 0x1A}, Repeat(0x55, 197)});
    int size = -1;
    EXPECT_EQ(codec.Encode(data.data(), 200, size), data.data()) << "no copy, no length limit";
    EXPECT_EQ(size, 200);
    std::uint8_t out[2] = {0, 0};
    EXPECT_EQ(codec.EncodeByte(0x01, out), 1);
    EXPECT_EQ(out[0], 0x01);

    int index = 0;
    size = -1;
    EXPECT_EQ(codec.Decode(data.data(), index, 200, size), data.data());
    EXPECT_EQ(size, 200);
    EXPECT_EQ(index, 200);
    EXPECT_EQ(codec.Decode(data.data(), index, 200, size), nullptr);
    EXPECT_EQ(codec.DecodeByte(0x1A, out), FrameCodec::EndOfFrame);
    EXPECT_EQ(out[0], 0x1A);
}

TEST_P(FrameCodecTest, SwitchingFramingKeepsTheReceiveState) {
    CodecOnPath codec;
    EXPECT_TRUE(DecodeChunk(codec, {0x01, 0x0A}).empty());
    codec.DisableFraming();
    EXPECT_EQ(DecodeChunk(codec, {0x03}), (std::vector<Bytes>{{0x03}}));
    codec.EnableFraming();
    EXPECT_EQ(codec.GetRxState(), FrameCodec::InFrame);
    EXPECT_EQ(DecodeChunk(codec, {0x0B, 0x03}), (std::vector<Bytes>{{0x0A, 0x0B}}));
}

// Cuts `stream` at random places; empty chunks included.
std::vector<Bytes> SplitRandomly(const Bytes& stream, std::mt19937& rng) {
    std::vector<Bytes> chunks;
    std::uniform_int_distribution<int> piece(0, 40);
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(piece(rng)), stream.size() - at);
        chunks.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return chunks;
}

// Payload bytes that hit the stuffed values often.
std::uint8_t RandomByte(std::mt19937& rng, int specialPercent) {
    static constexpr std::uint8_t kSpecial[] = {0x01, 0x03, 0x1A};
    if (std::uniform_int_distribution<int>(0, 99)(rng) < specialPercent)
        return kSpecial[std::uniform_int_distribution<int>(0, 2)(rng)];
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
}

TEST_P(FrameCodecProperty, PayloadsComeBackUnchangedInAnySplit) {
    std::mt19937 rng(20240611);
    CodecOnPath sender;
    CodecOnPath receiver;  // one receiver for the whole run: no state may leak between frames
    for (int round = 0; round < 2000; ++round) {
        // A few frames, with noise that holds no start byte between them.
        std::vector<Bytes> payloads;
        Bytes stream;
        const int frames = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int f = 0; f < frames; ++f) {
            Bytes payload(
                static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 128)(rng)));
            for (auto& b : payload) b = RandomByte(rng, 20);
            Bytes frame = Framed(sender, payload);
            ASSERT_EQ(frame, FrameCodecOracle::Encode(payload));
            stream.insert(stream.end(), frame.begin(), frame.end());
            const int noise = std::uniform_int_distribution<int>(0, 3)(rng);
            for (int k = 0; k < noise; ++k) {
                std::uint8_t b = RandomByte(rng, 30);
                stream.push_back(b == 0x01 ? 0x02 : b);
            }
            payloads.push_back(std::move(payload));
        }
        std::vector<Bytes> got;
        for (const Bytes& chunk : SplitRandomly(stream, rng)) {
            for (Bytes& m : DecodeChunk(receiver, chunk)) got.push_back(std::move(m));
        }
        ASSERT_EQ(got, payloads) << "round " << round;
    }
    EXPECT_EQ(receiver.OverflowCount(), 0);
    EXPECT_EQ(receiver.RestartCount(), 0);
}

TEST_P(FrameCodecProperty, AgreesWithTheOracleOnArbitraryStreams) {
    std::mt19937 rng(7051);
    // From dense control bytes (short frames, many restarts) to sparse ones (overlong frames).
    const int densities[] = {40, 10, 2, 0};
    int overflows = 0;
    int restarts = 0;
    for (int round = 0; round < 400; ++round) {
        const int density = densities[round % 4];
        Bytes stream(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 1500)(rng)));
        for (auto& b : stream) b = RandomByte(rng, density);
        // Sparse streams would otherwise rarely open a frame at all.
        if (density == 0 && !stream.empty()) stream[0] = 0x01;

        CodecOnPath codec;
        FrameCodecOracle oracle;
        std::size_t fed = 0;
        for (const Bytes& chunk : SplitRandomly(stream, rng)) {
            std::vector<Bytes> expected;
            for (std::uint8_t b : chunk) {
                Bytes m;
                if (oracle.Feed(b, m)) expected.push_back(std::move(m));
            }
            fed += chunk.size();
            // One message a call, a few at once, or as many as the link takes.
            const int most = round % 3 == 0   ? 0
                             : round % 3 == 1 ? std::uniform_int_distribution<int>(1, 4)(rng)
                                              : std::uniform_int_distribution<int>(1, 100)(rng);
            ASSERT_EQ(
                most == 0 ? DecodeChunk(codec, chunk) : DecodeChunkBatched(codec, chunk, most),
                expected)
                << "round " << round << " at " << fed << ", " << most << " at once";
            ASSERT_EQ(codec.GetRxState() == FrameCodec::InFrame, oracle.InFrame());
            ASSERT_EQ(codec.RxCount(), oracle.Count());
            ASSERT_EQ(codec.OverflowCount(), oracle.Overflows());
            ASSERT_EQ(codec.RestartCount(), oracle.Restarts());
            if (oracle.InFrame()) {
                ASSERT_EQ(codec.IsEscapePending(), oracle.EscapePending());
            }
        }
        overflows += codec.OverflowCount();
        restarts += codec.RestartCount();
    }
    // The streams must have reached the rare paths, or the agreement proves little.
    EXPECT_GT(overflows, 0);
    EXPECT_GT(restarts, 0);
}

}  // namespace

// The block scan of Encode and Decode has edges of its own: a run that ends at a block
// boundary, a stuffed byte at each position of a block, a chunk cut inside a block, the payload
// limit reached inside a run. Each case below is checked against the oracle byte by byte.

// Feeds `stream` to a FrameCodec and to the oracle, cut before each position in `cuts`
// (ascending), and checks after every chunk that both gave the same messages and hold the same
// state. Ends the stream with an empty chunk. Takes one message a call, or with `most` that
// many at most.
void ExpectSameAsOracle(const Bytes& stream, const std::vector<std::size_t>& cuts,
                        const std::string& what, int most = 0) {
    CodecOnPath codec;
    FrameCodecOracle oracle;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(stream.size());
    ends.push_back(stream.size());
    for (std::size_t to : ends) {
        const Bytes chunk(stream.begin() + static_cast<std::ptrdiff_t>(from),
                          stream.begin() + static_cast<std::ptrdiff_t>(to));
        std::vector<Bytes> expected;
        for (std::uint8_t b : chunk) {
            Bytes m;
            if (oracle.Feed(b, m)) expected.push_back(std::move(m));
        }
        ASSERT_EQ(most == 0 ? DecodeChunk(codec, chunk) : DecodeChunkBatched(codec, chunk, most),
                  expected)
            << what << ", chunk ending at " << to;
        ASSERT_EQ(codec.GetRxState() == FrameCodec::InFrame, oracle.InFrame()) << what;
        ASSERT_EQ(codec.RxCount(), oracle.Count()) << what;
        ASSERT_EQ(codec.OverflowCount(), oracle.Overflows()) << what;
        ASSERT_EQ(codec.RestartCount(), oracle.Restarts()) << what;
        if (oracle.InFrame()) {
            ASSERT_EQ(codec.IsEscapePending(), oracle.EscapePending()) << what;
        }
        from = to;
    }
}

// `n` payload bytes that all travel as themselves, each different from its neighbours.
Bytes Plain(int n) {
    Bytes out(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        out[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(0x20 + k % 200);
    return out;
}

constexpr std::uint8_t kStuffed[] = {0x01, 0x03, 0x1A};

TEST_P(FrameCodecBlocks, EncodeStuffsAtEveryPositionOfABlock) {
    CodecOnPath codec;
    for (int len : {1, 7, 8, 15, 16, 17, 31, 32, 33, 128}) {
        for (std::uint8_t b : kStuffed) {
            for (int at = 0; at < len; ++at) {
                Bytes payload = Plain(len);
                payload[static_cast<std::size_t>(at)] = b;
                ASSERT_EQ(Framed(codec, payload), FrameCodecOracle::Encode(payload))
                    << "length " << len << ", byte " << int{b} << " at " << at;
            }
        }
        ASSERT_EQ(Framed(codec, Plain(len)), FrameCodecOracle::Encode(Plain(len))) << len;
    }
}

TEST_P(FrameCodecBlocks, DecodeMeetsAControlByteAtEveryPositionOfABlock) {
    // A frame at every alignment to the block, a start, end or escape byte at every position
    // of its first three blocks, and a frame behind it that must survive whatever came first.
    for (int offset = 0; offset < 16; ++offset) {
        for (std::uint8_t b : kStuffed) {
            for (int at = 0; at <= 48; ++at) {
                Bytes body = Plain(48);
                if (at < 48) body[static_cast<std::size_t>(at)] = b;
                const Bytes stream =
                    Concat({Repeat(0x55, offset), {0x01}, body, {0x03, 0x01, 0x77, 0x03}});
                ExpectSameAsOracle(stream, {},
                                   "offset " + std::to_string(offset) + ", byte " +
                                       std::to_string(b) + " at " + std::to_string(at));
            }
        }
    }
}

TEST_P(FrameCodecBlocks, RunsEndingAtABlockBoundaryAreWhole) {
    CodecOnPath codec;
    for (int len : {8, 15, 16, 17, 32, 48, 64, 112, 127, 128}) {
        const Bytes payload = Plain(len);
        EXPECT_EQ(DecodeChunk(codec, Framed(codec, payload)), (std::vector<Bytes>{payload})) << len;
        // The end byte alone in the next chunk, right behind a run that filled the chunk.
        const Bytes frame = Framed(codec, payload);
        EXPECT_TRUE(DecodeChunk(codec, Bytes(frame.begin(), frame.end() - 1)).empty()) << len;
        EXPECT_EQ(DecodeChunk(codec, {0x03}), (std::vector<Bytes>{payload})) << len;
    }
}

TEST_P(FrameCodecBlocks, ChunkCutsInsideABlockKeepTheState) {
    // Frames with stuffed bytes inside and on block edges, cut once and twice everywhere. The
    // short ones end on the last byte of the block behind their start byte and on the first
    // byte past it, so that the cuts give every short chunk with an escape in it or cut off.
    Bytes first = Plain(70);
    first[15] = 0x1A;
    first[16] = 0x01;
    first[40] = 0x03;
    Bytes second = Plain(20);
    second[0] = 0x03;
    Bytes endsInBlock = Plain(13);  // 15 bytes stuffed
    endsInBlock[0] = 0x1A;
    endsInBlock[12] = 0x01;
    Bytes endsPastBlock = Plain(14);  // 16 bytes stuffed
    endsPastBlock[5] = 0x03;
    endsPastBlock[13] = 0x1A;
    const Bytes stream = Concat({{0x02},
                                 FrameCodecOracle::Encode(first),
                                 FrameCodecOracle::Encode(endsInBlock),
                                 FrameCodecOracle::Encode(second),
                                 FrameCodecOracle::Encode(endsPastBlock),
                                 {0x1A}});
    for (std::size_t a = 0; a <= stream.size(); ++a) {
        ExpectSameAsOracle(stream, {a}, "cut at " + std::to_string(a));
        for (std::size_t b = a; b <= stream.size(); b += 3) {
            ExpectSameAsOracle(stream, {a, b},
                               "cuts at " + std::to_string(a) + " and " + std::to_string(b));
        }
    }
}

struct BackToBackCase {
    const char* what;
    Bytes stream;
};

// Each stream cut everywhere, taken one message a call and 100 at once, and whole a few
// messages a call, against the oracle.
void ExpectBackToBackAsOracle(const std::vector<BackToBackCase>& cases) {
    for (const BackToBackCase& c : cases) {
        for (std::size_t a = 0; a <= c.stream.size(); ++a) {
            const std::string cut = std::string(c.what) + ", cut at " + std::to_string(a);
            ExpectSameAsOracle(c.stream, {a}, cut);
            ExpectSameAsOracle(c.stream, {a}, cut + ", 100 at once", 100);
        }
        FrameCodecOracle oracle;
        std::vector<Bytes> expected;
        for (std::uint8_t b : c.stream) {
            Bytes m;
            if (oracle.Feed(b, m)) expected.push_back(std::move(m));
        }
        for (int most : {1, 2, 3, 5, 7, 8, 12}) {
            CodecOnPath codec;
            EXPECT_EQ(DecodeChunkBatched(codec, c.stream, most), expected)
                << c.what << ", " << most << " at once";
        }
    }
}

TEST_P(FrameCodecBlocks, ShortFramesWithoutEscapesBackToBack) {
    // Blocks of whole short frames and nothing to unstuff are taken a pair of control bytes at a
    // time; anything out of that order (an end byte while hunting, a start byte inside a frame)
    // must still be walked byte by byte.
    Bytes reports;
    for (int k = 0; k < 12; ++k) reports = Concat({reports, {0x01}, Plain(k % 9), {0x03}});
    ExpectBackToBackAsOracle({
        {"reports of 0 to 8 bytes", reports},
        {"noise between frames", Concat({{0x55, 0x01, 0x66, 0x03, 0x77, 0x77}, reports})},
        {"an end byte while hunting", Concat({{0x03}, reports, {0x03, 0x03}, reports})},
        {"a start byte inside a frame", Concat({{0x01, 0x42, 0x01, 0x43, 0x03}, reports})},
        {"a frame open from a block before", Concat({{0x01}, Plain(40), reports})},
        {"an escape in a later block", Concat({reports, {0x01, 0x1A, 0x41, 0x03}, reports})},
    });
}

TEST_P(FrameCodecBlocks, ShortFramesWithEscapesBackToBack) {
    // Blocks of whole short frames with bytes to unstuff in them: on AVX2+BMI2 they keep their
    // control bytes and are taken a pair of control bytes at a time as well. The cuts move
    // every escape to every place of a block and of a pair of blocks, the last one included,
    // where it is pending into the next.
    Bytes reports;
    for (int k = 0; k < 16; ++k) {
        Bytes payload = Plain(k % 9);
        // None, one or two stuffed bytes, at places that move from frame to frame.
        for (int s = 0; s < k % 3; ++s) {
            const auto at = static_cast<std::ptrdiff_t>((k + 3 * s) % (payload.size() + 1));
            payload.insert(payload.begin() + at, kStuffed[(k + s) % 3]);
        }
        reports = Concat({reports, FrameCodecOracle::Encode(payload)});
    }
    Bytes stuffed{0x01};
    for (int k = 0; k < 60; ++k) stuffed.insert(stuffed.end(), {0x1A, 0x41});
    ExpectBackToBackAsOracle({
        {"reports with stuffed bytes", reports},
        {"an escape right before an end byte", Concat({{0x01, 0x42, 0x1A, 0x03}, reports})},
        {"an escape right before a start byte",
         Concat({reports, {0x1A}, reports, {0x1A, 0x1A, 0x01, 0x43, 0x03}})},
        {"an end byte while hunting", Concat({reports, {0x1A, 0x03}, reports})},
        {"a start byte inside a frame", Concat({{0x01, 0x1A, 0x42, 0x01, 0x43, 0x03}, reports})},
        {"escapes in noise", Concat({{0x1A, 0x55, 0x1A, 0x1A, 0x66}, reports})},
        {"a frame of 60 stuffed bytes among them", Concat({reports, stuffed, {0x03}, reports})},
        {"a frame that outgrows the limit among them",
         Concat({reports, stuffed, stuffed, {0x03}, reports})},
    });
}

TEST_P(FrameCodecBlocks, PayloadLimitMetInsideARun) {
    // The 128th and 129th payload bytes at every alignment to the block: the frame starts at
    // a varying offset and begins with a varying number of stuffed bytes.
    for (int offset = 0; offset < 16; ++offset) {
        for (int stuffed = 0; stuffed < 17; ++stuffed) {
            for (int len : {127, 128, 129, 130, 143, 144, 145, 160}) {
                Bytes frame{0x01};
                for (int k = 0; k < stuffed; ++k) frame.insert(frame.end(), {0x1A, 0x41});
                const Bytes rest = Plain(len - stuffed);
                frame.insert(frame.end(), rest.begin(), rest.end());
                frame.push_back(0x03);
                const Bytes stream = Concat({Repeat(0x55, offset), frame, {0x01, 0x77, 0x03}});
                const std::string what = "offset " + std::to_string(offset) + ", " +
                                         std::to_string(stuffed) + " stuffed, length " +
                                         std::to_string(len);
                ExpectSameAsOracle(stream, {}, what);

                CodecOnPath codec;
                const std::vector<Bytes> got = DecodeChunk(codec, stream);
                ASSERT_EQ(got.size(), len <= 128 ? 2u : 1u) << what;
                EXPECT_EQ(got.back(), Bytes{0x77}) << what;
                EXPECT_EQ(codec.OverflowCount(), len <= 128 ? 0 : 1) << what;
            }
        }
    }
}
