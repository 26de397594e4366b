#include "app/jpeg/decode_jpeg.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h expects FILE and size_t to be declared
#include <limits>
#include <new>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

namespace pictavo {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours jumps
// back to the setjmp in DecodeInto, which gives up on the picture.
struct ErrorManager {
  jpeg_error_mgr base;  // first member: libjpeg's pointer to it points to the whole
  std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

// Warnings about the stream's dressing: bytes between markers, an unknown JFIF revision or
// Adobe transform, scan bounds a sequential file ignores. The picture data is untouched.
bool LeavesThePictureWhole(int messageCode) {
  switch (messageCode) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_NOT_SEQUENTIAL:
      return true;
    default:
      return false;
  }
}

// Level -1 is a warning. The others libjpeg gives for corrupt or truncated picture data
// before going on with grey filler; such a picture counts as broken. Each warning consumes
// input, so tolerated ones cannot repeat without end. Higher levels are trace messages.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && !LeavesThePictureWhole(info->err->msg_code)) JumpOut(info);
}

void DiscardMessage(j_common_ptr) {}

// A progressive file can hold any number of scans, each a pass over the whole picture; a
// few hundred is far beyond any real encoder and keeps a crafted file from stalling us.
struct ScanLimit {
  jpeg_progress_mgr base;  // first member, as above
  int maxScans;
};

constexpr int kMaxScans = 500;

void CheckScanCount(j_common_ptr info) {
  const auto* limit = reinterpret_cast<const ScanLimit*>(info->progress);
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > limit->maxScans) JumpOut(info);
}

// Destroys the decompressor on every way out, a jump or an exception included. Destroying
// one that was never created (its memory manager still null) is harmless.
class DecompressorGuard {
 public:
  explicit DecompressorGuard(jpeg_decompress_struct& info) : info_(info) {}
  ~DecompressorGuard() { jpeg_destroy_decompress(&info_); }
  DecompressorGuard(const DecompressorGuard&) = delete;
  DecompressorGuard& operator=(const DecompressorGuard&) = delete;

 private:
  jpeg_decompress_struct& info_;
};

std::uint8_t Scale(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// One decoded row (gray, RGB or CMYK samples) as BGRA pixels.
void ConvertRow(const JSAMPLE* samples, std::size_t width, J_COLOR_SPACE space, bool adobeInverted, std::uint8_t* out) {
  for (std::size_t x = 0; x < width; ++x, out += 4) {
    unsigned red = 0, green = 0, blue = 0;
    switch (space) {
      case JCS_GRAYSCALE:
        red = green = blue = samples[x];
        break;
      case JCS_CMYK: {
        const JSAMPLE* s = samples + 4 * x;
        // Adobe's encoders store CMYK inverted (0 = full ink); others store it plainly.
        const unsigned c = adobeInverted ? s[0] : 255u - s[0];
        const unsigned m = adobeInverted ? s[1] : 255u - s[1];
        const unsigned y = adobeInverted ? s[2] : 255u - s[2];
        const unsigned k = adobeInverted ? s[3] : 255u - s[3];
        red = Scale(c, k);
        green = Scale(m, k);
        blue = Scale(y, k);
        break;
      }
      default: {
        const JSAMPLE* s = samples + 3 * x;
        red = s[0];
        green = s[1];
        blue = s[2];
        break;
      }
    }
    out[0] = static_cast<std::uint8_t>(blue);
    out[1] = static_cast<std::uint8_t>(green);
    out[2] = static_cast<std::uint8_t>(red);
    out[3] = 0xFF;
  }
}

int ExpectedComponents(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return 1;
    case JCS_CMYK:
      return 4;
    default:
      return 3;
  }
}

// Everything that may end in a jump back to the setjmp below happens in here. It owns no
// object with a destructor: what it fills was made by the caller before the setjmp.
bool DecodeInto(jpeg_decompress_struct& info, ErrorManager& errors, ScanLimit& scanLimit, const Bytes& bytes,
                const JpegLimits& limits, JpegPixels& image, std::vector<JSAMPLE>& row) {
  if (setjmp(errors.jump) != 0) return false;

  jpeg_create_decompress(&info);
  info.progress = &scanLimit.base;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;

  const unsigned long long width = info.image_width;
  const unsigned long long height = info.image_height;
  if (width == 0 || height == 0 || limits.maxSide <= 0 || width > static_cast<unsigned>(limits.maxSide) ||
      height > static_cast<unsigned>(limits.maxSide) || limits.maxPixels <= 0 ||
      width * height > static_cast<unsigned long long>(limits.maxPixels)) {
    return false;
  }

  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      break;  // libjpeg turns YCCK into CMYK
    default:
      info.out_color_space = JCS_RGB;
      break;
  }
  if (!jpeg_start_decompress(&info)) return false;
  if (info.output_components != ExpectedComponents(info.out_color_space) || info.output_width != width ||
      info.output_height != height) {
    return false;
  }

  const std::size_t rowPixels = info.output_width;
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.pixels.resize(rowPixels * info.output_height * 4);
  row.resize(rowPixels * static_cast<std::size_t>(info.output_components));
  while (info.output_scanline < info.output_height) {
    std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(info.output_scanline) * rowPixels * 4;
    JSAMPROW rowPointer = row.data();
    if (jpeg_read_scanlines(&info, &rowPointer, 1) != 1) return false;
    ConvertRow(row.data(), rowPixels, info.out_color_space, info.saw_Adobe_marker, out);
  }
  return jpeg_finish_decompress(&info) == TRUE;
}

}  // namespace

std::optional<JpegPixels> DecodeJpeg(const Bytes& bytes, const JpegLimits& limits) {
  if (bytes.empty() || std::cmp_greater(bytes.size(), std::numeric_limits<unsigned long>::max())) return std::nullopt;

  JpegPixels image;
  std::vector<JSAMPLE> row;
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpOut;
  errors.base.emit_message = OnMessage;
  errors.base.output_message = DiscardMessage;
  ScanLimit scanLimit{};
  scanLimit.base.progress_monitor = CheckScanCount;
  scanLimit.maxScans = kMaxScans;
  DecompressorGuard guard(info);

  try {
    if (!DecodeInto(info, errors, scanLimit, bytes, limits, image, row)) return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return image;
}

}  // namespace pictavo
