// Where a picture's own bytes end, told from the bytes as they arrive.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "web/transfer/http/cut_picture_detector.h"

namespace pictavo {
namespace {

std::string SourceFile(const std::string& path) {
  const char* root = std::getenv("PICTAVO_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool CutAfterPieces(std::string_view body, size_t piece) {
  CutPictureDetector end;
  for (size_t at = 0; at < body.size(); at += piece) end.Add(body.substr(at, piece));
  return end.CutBeforePictureEnd();
}

// Real pictures of each format, followed a byte at a time: cut at every length short of
// the whole, even inside the first bytes, and whole at the end and after it.
TEST(CutPictureDetectorTest, EveryCutOfARealPictureIsSeenAndTheWholeIsNot) {
  const std::string jpeg = SourceFile("tools/demo_site/pictures/p01.jpg");
  const struct {
    std::string name;
    std::string picture;
    size_t alsoWholeAt = 0;  // where a first picture ends, and the two bytes after it: no start of another yet
  } pictures[] = {
      {"baseline JPEG", SourceFile("fuzz/seeds/jpeg_fuzzer/baseline_rgb.jpg")},
      {"progressive JPEG", SourceFile("fuzz/seeds/jpeg_fuzzer/progressive_rgb.jpg")},  // tables between scans
      {"JPEG with restarts", SourceFile("fuzz/seeds/jpeg_fuzzer/restarts.jpg")},
      {"CMYK JPEG", SourceFile("fuzz/seeds/jpeg_fuzzer/cmyk.jpg")},
      {"demo JPEG", jpeg},
      {"JPEGs one after the other", jpeg + SourceFile("tools/demo_site/pictures/p02.jpg"),
       jpeg.size()},  // as in a multi-picture file
      {"PNG", SourceFile("assets/frame.png")},
      {"GIF", SourceFile("tests/web/transfer/pictures/animated.gif")},  // two frames, extensions, a local palette
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    const std::string& picture = p.picture;
    ASSERT_GT(picture.size(), 50u);
    CutPictureDetector end;
    EXPECT_FALSE(end.CutBeforePictureEnd());  // nothing came: nothing to tell by
    for (size_t length = 0; length < picture.size(); ++length) {
      end.Add(std::string_view(picture).substr(length, 1));
      const bool whole = length + 1 == picture.size() ||
                         (p.alsoWholeAt > 0 && length + 1 >= p.alsoWholeAt && length + 1 <= p.alsoWholeAt + 2);
      ASSERT_EQ(end.CutBeforePictureEnd(), !whole) << "after " << length + 1 << " of " << picture.size() << " bytes";
    }
    // Bytes after the end, as a phone's trailer or padding, leave the picture whole.
    end.Add(std::string(300, '\xFF') + "\xFF\xD8 trailer");
    EXPECT_FALSE(end.CutBeforePictureEnd());
    for (const size_t piece : {size_t{7}, size_t{1000}, picture.size()}) {
      EXPECT_FALSE(CutAfterPieces(picture, piece)) << "in pieces of " << piece;
      EXPECT_FALSE(CutAfterPieces(picture + std::string(4096, '\0'), piece)) << "padded, in pieces of " << piece;
      EXPECT_TRUE(CutAfterPieces(std::string_view(picture).substr(0, picture.size() * 2 / 3), piece))
          << "in pieces of " << piece;
    }
  }
}

TEST(CutPictureDetectorTest, TheEndOfAnEmbeddedThumbnailIsNotThePicturesEnd) {
  const std::string photo = SourceFile("fuzz/seeds/jpeg_fuzzer/baseline_rgb.jpg");
  ASSERT_GT(photo.size(), 50u);
  // An Exif segment holding a small JPEG of its own, right after the start.
  const std::string thumbnail = std::string("\xFF\xD8\xFF\xDB\x00\x04\x01\x02", 8) + "thumbnail\xFF\xD9";
  const std::string exif = "Exif" + std::string(2, '\0') + thumbnail;
  const size_t length = exif.size() + 2;
  const std::string withThumbnail = photo.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) +
                                    static_cast<char>(length & 0xFF) + exif + photo.substr(2);
  const size_t afterThumbnail = 2 + 4 + exif.size();
  EXPECT_TRUE(CutAfterPieces(std::string_view(withThumbnail).substr(0, afterThumbnail), 1000));
  EXPECT_TRUE(CutAfterPieces(std::string_view(withThumbnail).substr(0, afterThumbnail + 40), 1000));
  EXPECT_FALSE(CutAfterPieces(withThumbnail, 1000));
}

TEST(CutPictureDetectorTest, WhatIsNoPictureOrCannotBeFollowedIsNeverCalledCut) {
  const std::string cases[] = {
      "",
      "until the end",
      std::string("\xFF\xD9", 2),
      "GIF is a format",
      std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + "no length",     // a segment length below its own two bytes
      std::string("\x89PNG\r\n\x1A\n\xFF\xFF\xFF\xFFIHDR", 16),     // a chunk longer than PNG allows
      std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) + "?",  // a block GIF does not have
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(CutAfterPieces(body, 1));
    EXPECT_FALSE(CutAfterPieces(body, body.size() + 1));
  }
  CutPictureDetector reused;
  reused.Add(SourceFile("assets/frame.png").substr(0, 100));
  ASSERT_TRUE(reused.CutBeforePictureEnd());
  reused.Clear();
  reused.Add("until the end");
  EXPECT_FALSE(reused.CutBeforePictureEnd());
}

}  // namespace
}  // namespace pictavo
