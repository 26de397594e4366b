// The background choice kept in skin.ini across starts, and the skin library file. The
// fixture's system and program directories have names outside GBK.

#include "app/main/main_menu.h"
#include "app/settings/skin_settings_file.h"
#include "app/skin_library/skin_library_installer.h"
#include "frame/comet_frame.h"
#include "frame/resources/skin_image.h"
#include "pictavo/embedded/kSkinLibrary.h"
#include "tests/app/main/program_fixture.h"
#include "base/gbk_wide.h"

namespace pictavo::testing {
namespace {

// A small 24-bit BMP file of the given size.
std::string BmpFile(int width, int height) {
  const int stride = (width * 3 + 3) & ~3;
  const int pixels = stride * height;
  std::string file(54 + pixels, '\0');
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, static_cast<uint32_t>(pixels));
  for (int i = 54; i < static_cast<int>(file.size()); ++i) file[i] = static_cast<char>(i * 13);
  return file;
}

class BackgroundSettingsTest : public ProgramTest {
 protected:
  // Each start begins as a fresh process would: with no background picture.
  void Start(std::wstring chosenFile = L"") {
    TheCometFrame().SetAccentColor(RGB(14, 179, 210));
    StartProgram(
        [&](MainWindowSetup& setup) { setup.chooseBackgroundFile = [chosenFile](HWND) { return chosenFile; }; });
  }
  void Restart(std::wstring chosenFile = L"") {
    StopProgram();
    Start(std::move(chosenFile));
  }
  int PictureWidth() const { return TheSkinImage().GetImage() ? TheSkinImage().GetWidth() : 0; }
  std::string SettingsFile() { return ReadFileBytes(SkinSettingsPath(systemDirectory.Path())); }
};

TEST_F(BackgroundSettingsTest, ChoiceSurvivesARestart) {
  Start();
  EXPECT_EQ(PictureWidth(), 478);  // nothing stored: the summer picture
  EXPECT_EQ(SettingsFile(), "");

  window->RunCommand(kAutumnCommand);
  EXPECT_EQ(PictureWidth(), 600);
  Restart();
  EXPECT_EQ(PictureWidth(), 600);
  // The file keeps its section and key in GBK, as a Chinese system writes them.
  EXPECT_NE(SettingsFile().find("[\xC6\xA4\xB7\xF4\xC5\xE4\xD6\xC3]"), std::string::npos);
  EXPECT_NE(SettingsFile().find("\xC0\xE0\xD0\xCD=3"), std::string::npos);

  window->RunCommand(kSpringCommand);
  EXPECT_EQ(PictureWidth(), 424);
  window->RunCommand(kWinterCommand);
  EXPECT_EQ(PictureWidth(), 518);
  window->RunCommand(kSummerCommand);
  Restart();
  EXPECT_EQ(PictureWidth(), 478);
  EXPECT_EQ(ReadStoredBackground(systemDirectory.Path()), "2");
}

TEST_F(BackgroundSettingsTest, CustomPictureFileIsKeptWhateverItsPath) {
  TempFolder chineseFolder(L"\u80CC\u666F\u56FE\u7247");  // "背景图片": GBK holds all of it
  struct Case {
    std::wstring folder;
    bool fitsGbk;
  };
  const Case cases[] = {
      {chineseFolder.Path(), true}, {programDirectory.Path() + L"\\\u80CC\u666F \U0001F600", false},  // "背景 😀"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fitsGbk ? "GBK path" : "path outside GBK");
    CreateDirectoryW(c.folder.c_str(), nullptr);
    const std::wstring picture = c.folder + L"\\\u6211\u7684.bmp";  // "我的.bmp"
    WriteFileBytes(picture, BmpFile(37, 21));

    Start(picture);
    window->RunCommand(kCustomSkinCommand);
    EXPECT_EQ(PictureWidth(), 37);
    const std::string stored = ReadStoredBackground(systemDirectory.Path());
    if (c.fitsGbk) {
      // As the file always held it: the GBK path, readable by earlier versions.
      EXPECT_EQ(stored, WideToGbk(picture));
      EXPECT_NE(SettingsFile().find("\xC0\xE0\xD0\xCD=" + WideToGbk(picture)), std::string::npos);
    } else {
      EXPECT_EQ(stored.rfind("utf-8:", 0), 0u) << stored;
      for (const char byte : stored) EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << stored;
    }
    EXPECT_EQ(PathOfStoredValue(stored), picture);

    Restart();
    EXPECT_EQ(PictureWidth(), 37);
    EXPECT_EQ(TheSkinImage().GetHeight(), 21);
    window->RunCommand(kSummerCommand);  // the next case starts from the built-in picture
    StopProgram();
  }
}

TEST_F(BackgroundSettingsTest, CancellingTheDialogChangesNothing) {
  Start();
  window->RunCommand(kAutumnCommand);
  const std::string before = SettingsFile();
  window->RunCommand(kCustomSkinCommand);  // the dialog answers with no file
  EXPECT_EQ(SettingsFile(), before);
  EXPECT_EQ(PictureWidth(), 600);
}

TEST_F(BackgroundSettingsTest, UnloadableChoicesAreStoredButShowNoPicture) {
  ASSERT_TRUE(WriteStoredBackground("5", systemDirectory.Path()));
  Start();
  EXPECT_EQ(PictureWidth(), 0);  // "5" is taken as a file path, and there is no such file

  const std::wstring notAPicture = programDirectory.Path() + L"\\note.jpg";
  WriteFileBytes(notAPicture, "not a picture");
  Restart(notAPicture);
  window->RunCommand(kCustomSkinCommand);
  EXPECT_EQ(PictureWidth(), 0);
  EXPECT_EQ(PathOfStoredValue(ReadStoredBackground(systemDirectory.Path())), notAPicture);
}

TEST_F(BackgroundSettingsTest, SkinLibraryIsWrittenOnceAndNeverOverwritten) {
  const std::wstring library = SkinLibraryPath(systemDirectory.Path());
  StartProgram([](MainWindowSetup& setup) { setup.installSkinLibrary = true; });
  const std::string written = ReadFileBytes(library);
  EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(embedded::kSkinLibrary), embedded::kSkinLibrarySize));
  StopProgram();

  // A file already there is used as it is, even one that is no library at all; start-up goes on.
  WriteFileBytes(library, "MZ but not a library");
  StartProgram([](MainWindowSetup& setup) { setup.installSkinLibrary = true; });
  EXPECT_EQ(ReadFileBytes(library), "MZ but not a library");
  EXPECT_TRUE(IsWindowVisible(window->Window()));
  EXPECT_EQ(GbkToWide(StatusText()).rfind(L"公告：", 0), 0u);
}

}  // namespace
}  // namespace pictavo::testing
