// Feeds arbitrary bytes to the call transcript record reader. Any input must either fail with a
// DecodingError or give a record that writes back and reads again to an equal record. The raw
// bytes also go through the word splitter, which sees recogniser text unchecked.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "transcript/CallTranscriptRecordJson.h"
#include "transcript/DecodingError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)transcriber::TranscriptSegment::words(std::string(input));

    transcriber::CallTranscriptRecord record;
    try {
        record = transcriber::decodeRecord(input);
    } catch (const transcriber::DecodingError&) {
        return 0;
    }
    if (transcriber::decodeRecord(transcriber::encodeRecord(record)) != record) std::abort();
    return 0;
}
