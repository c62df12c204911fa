#include "tool/FrameReader.h"

#include <array>
#include <bit>
#include <cstring>

namespace transcriber {

namespace {

static_assert(std::endian::native == std::endian::little,
              "audio payloads are handed on as they arrive, which needs a little-endian machine");

constexpr std::byte localKind{0x4C};
constexpr std::byte endKind{0x45};
constexpr std::size_t headerBytes = 5;

struct FrameHeader {
    std::byte kind;
    std::uint32_t length;
};

std::optional<FrameHeader> readHeader(ByteSource& source) {
    const auto bytes = readExactly(source, headerBytes);
    if (!bytes) {
        return std::nullopt;
    }
    const auto byteAt = [&](std::size_t index) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>((*bytes)[index]));
    };
    return FrameHeader{static_cast<std::byte>((*bytes)[0]),
                       byteAt(1) | byteAt(2) << 8U | byteAt(3) << 16U | byteAt(4) << 24U};
}

// Passes an audio payload on in pieces of whole samples as it arrives; an odd byte at the end of
// a piece is carried into the next one, an odd byte at the end of the frame is dropped.
bool readAudio(ByteSource& source, AudioSink& sink, FrameSide side, std::uint64_t length) {
    std::array<std::int16_t, audioPieceBytes / sizeof(std::int16_t)> piece;
    auto* const pieceBytes = reinterpret_cast<std::byte*>(piece.data());
    std::size_t held = 0;
    while (length > 0) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, audioPieceBytes - held));
        const auto read = source.readSome(pieceBytes + held, wanted);
        if (!read || *read == 0) {
            return false;
        }
        held += *read;
        length -= *read;
        const std::size_t samples = held / sizeof(std::int16_t);
        if (samples > 0) {
            sink.append(side, piece.data(), samples);
            const std::size_t carried = held % sizeof(std::int16_t);
            std::memmove(pieceBytes, pieceBytes + samples * sizeof(std::int16_t), carried);
            held = carried;
        }
    }
    return true;
}

// Keeps an end-of-call payload up to the limit; the rest of a longer one is read and dropped and
// the payload comes out empty, i.e. unreadable.
std::optional<std::string> readEndPayload(ByteSource& source, std::uint64_t length) {
    if (length <= endPayloadLimit) {
        return readExactly(source, static_cast<std::size_t>(length));
    }
    std::array<std::byte, 4096> discard;
    while (length > 0) {
        const auto read =
            source.readSome(discard.data(), std::min<std::uint64_t>(length, discard.size()));
        if (!read || *read == 0) {
            return std::nullopt;
        }
        length -= *read;
    }
    return std::string();
}

}  // namespace

std::optional<std::string> readExactly(ByteSource& source, std::size_t count) {
    std::string buffer(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        const auto read =
            source.readSome(reinterpret_cast<std::byte*>(buffer.data()) + filled, count - filled);
        if (!read || *read == 0) {
            return std::nullopt;
        }
        filled += *read;
    }
    return buffer;
}

StreamEnd readFrames(ByteSource& source, AudioSink& sink) {
    while (true) {
        const auto header = readHeader(source);
        if (!header) {
            return StreamEnd{};
        }
        if (header->kind == endKind) {
            return StreamEnd{readEndPayload(source, header->length)};
        }
        const FrameSide side = header->kind == localKind ? FrameSide::local : FrameSide::remote;
        if (!readAudio(source, sink, side, header->length)) {
            return StreamEnd{};
        }
    }
}

}  // namespace transcriber
