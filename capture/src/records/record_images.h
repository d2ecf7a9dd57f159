// The image inside an iris record: 8-bit grey rows, top row first, as a lossless JPEG 2000
// file (JP2, reversible 5/3 wavelet), a PNG file or the raw rows themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "records/iris_record.h"

namespace capture {

// The width x height picture (rows top-down, stride = width) in `format`; empty when the
// encoder fails.
std::vector<uint8_t> EncodeRecordImage(RecordImageFormat format, const uint8_t* rows, int32_t width,
                                       int32_t height);

// The file name ending of an image in `format` ("jp2", "png", "raw"); "bin" for any other.
const char* RecordImageExtension(uint8_t format);

}  // namespace capture
